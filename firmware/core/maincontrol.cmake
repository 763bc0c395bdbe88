# The main control manager checks and corrects the applied setup by the
# parameter names of the setup model and fills the modules' format blocks,
# under the GUI lock, for the screens and the menus read their patterns.
target_link_libraries(vt_core PUBLIC vt_parameters vt_gui)
