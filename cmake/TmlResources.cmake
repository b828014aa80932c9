# Embedded resources: tml_add_resources(target NAME1 FILE1 NAME2 FILE2 ...) packs the files at build
# time with orlan-pack into blobs and an assembler file that defines the resource table, and adds
# that file to the target. Call it for the program that is finally linked (the plug-in, a test
# program), at most once per target: its table replaces the library's empty default table.
# Relative file paths are taken from the calling folder.
enable_language(ASM)

function(tml_add_resources target)
  list(LENGTH ARGN count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "tml_add_resources(${target}): expected pairs of a resource name and a file")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources/resource_table.S")
  set(args)
  set(files)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET ARGN ${i} name)
      list(GET ARGN ${j} item)
      if(name STREQUAL "")
        message(FATAL_ERROR "tml_add_resources(${target}): a resource name is empty")
      endif()
      get_filename_component(file "${item}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND args "${name}" "${file}")
      list(APPEND files "${file}")
    endforeach()
  endif()
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND orlan-pack "${output}" ${args}
    DEPENDS orlan-pack ${files}
    COMMENT "Packing the embedded resources of ${target}"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE "${output}")
endfunction()
