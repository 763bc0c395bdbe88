# The main control manager checks and corrects the applied setup by the
# parameter names of the setup model and fills the modules' format blocks.
target_link_libraries(vt_core PUBLIC vt_parameters)
