# Compiled object descriptions: tml_compile_description(OUT_VAR SRC.xml OUTPUT_NAME) compiles the
# description source SRC.xml (relative paths from the calling folder) with orlan-desc at build time
# into OUTPUT_NAME in the calling folder's build folder, and sets OUT_VAR to that file's full path,
# ready to be packed as an embedded resource with tml_add_resources. The step re-runs when the
# source, a file it includes or the tool changes (orlan-desc writes a dependency file).
function(tml_compile_description out_var source output_name)
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/descriptions/${output_name}")
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/descriptions/${output_name}.d")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/descriptions")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND orlan-desc compile "${source}" "${output}" --depfile "${depfile}"
    DEPENDS orlan-desc "${source}"
    DEPFILE "${depfile}"
    COMMENT "Compiling the object description ${output_name}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
