# Read by cpack before it makes a package. The Debian package's list of
# dependencies comes from dpkg-shlibdeps (in dpkg-dev), which CPack gives
# the programs that `file` says are executables; without either tool CPack
# would make a package that depends on nothing, which installs and then
# cannot start. It stops instead, and says what to install.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(chaos_${tool} ${tool})
    if(NOT chaos_${tool})
      message(FATAL_ERROR "no ${tool} to find the package's dependencies with: "
                          "install dpkg-dev and file (sudo apt-get install dpkg-dev file)")
    endif()
  endforeach()
endif()
