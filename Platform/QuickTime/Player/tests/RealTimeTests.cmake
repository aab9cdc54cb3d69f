# Read by ctest after the player's discovered tests (see ../CMakeLists.txt).
set_tests_properties(SoundDevice.PlaysThroughASoundServer PROPERTIES RUN_SERIAL TRUE)
