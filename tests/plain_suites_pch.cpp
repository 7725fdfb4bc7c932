// Builds the headers the plain suites share, precompiled (tests/CMakeLists.txt); holds no code.
