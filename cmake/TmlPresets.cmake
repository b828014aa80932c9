# Preset banks and lists: tml_build_presets(OUT_VAR DESCRIPTION SOURCE OUTPUT_NAME) builds the
# readable preset source SOURCE (relative paths from the calling folder) with orlan-presets at build
# time into OUTPUT_NAME in the calling folder's build folder, capturing the presets through the
# compiled shared description DESCRIPTION, and sets OUT_VAR to that file's full path, ready to be
# packed as an embedded resource with tml_add_resources. The step re-runs when the source, the
# description or the tool changes.
function(tml_build_presets out_var description source output_name)
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/presets/${output_name}")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/presets")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND orlan-presets "${description}" "${source}" "${output}"
    DEPENDS orlan-presets "${description}" "${source}"
    COMMENT "Building the presets ${output_name}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
