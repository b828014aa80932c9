# Outside libraries are linked from their static archives. A host process carries its own copies of
# common libraries (zlib, the C++ library, ...); the plug-in library takes none of its code from
# them: what it uses is linked into it and hidden there (orlan_add_plugin), so that its only
# dynamic dependencies are the C library (with its math library and the loader) and, for the
# editor's windows, the X11 client libraries libX11 and libXext (tests/Plugin/check-dependencies.sh
# checks the list). The tools and the tests link the same archives.
#
# Adding a library is one line:
#
#   tml_link_static_library(TARGET SCOPE NAME PACKAGE DEBIAN_PACKAGE)
#
# links the archive libNAME.a, found in the system's library folders, to TARGET with SCOPE (PUBLIC,
# PRIVATE or INTERFACE). Configuring fails when the archive is missing, naming the Debian package
# that holds it (which tools/bootstrap installs).
function(tml_link_static_library target scope name)
  cmake_parse_arguments(ARG "" "PACKAGE" "" ${ARGN})
  if(NOT ARG_PACKAGE OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tml_link_static_library(${target} ${scope} ${name}): expected PACKAGE and a "
                        "Debian package name")
  endif()
  set(imported tml_static_${name})
  if(NOT TARGET ${imported})
    find_library(TML_STATIC_LIBRARY_${name} NAMES lib${name}.a)
    if(NOT TML_STATIC_LIBRARY_${name})
      message(FATAL_ERROR "The static library lib${name}.a is missing: install the Debian package "
                          "${ARG_PACKAGE} (tools/bootstrap).")
    endif()
    add_library(${imported} STATIC IMPORTED GLOBAL)
    set_target_properties(${imported} PROPERTIES IMPORTED_LOCATION "${TML_STATIC_LIBRARY_${name}}")
  endif()
  target_link_libraries(${target} ${scope} ${imported})
endfunction()
