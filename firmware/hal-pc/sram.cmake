# The persistent store of the core creates this layer's memory image
# (CreateSRAMImage), so the two libraries resolve each other's symbols.
target_link_libraries(vt_core PUBLIC vt_hal_pc)
