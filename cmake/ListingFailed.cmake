# The entry of a test program that could not list its tests when ctest started: it fails, with
# what that listing said (SAID: the file it was kept in).
file(READ "${SAID}" said)
message(FATAL_ERROR "the tests could not be listed, so none of them ran:\n${said}")
