# The skin generated at build time: tml_generate_skin(OUT_VAR) runs orlan-skin on the sources in
# Gfx/Skin (one step per data set, re-run when its sources or the tool change) into the calling
# folder's build folder and sets OUT_VAR to the pairs of resource name and file that the product
# embeds: the 29 image sets, the 10 fonts, the brush set and the 5 palettes.
#
# Sources: Imagesets/NAME.xml (the manifest) with Imagesets/NAME.svg (its artwork); Fonts/fonts.xml
# (every font, rasterised from the DejaVu faces it names); Brushes/brushes.txt; Palettes/NAME.txt,
# which may include the other .txt files of that folder.
# orlan-skin runs under the sanitizer run-times in those builds: fontconfig's process-wide caches are
# no leaks of the tool's, and the threads of librsvg and Pango synchronise in code the thread
# sanitizer does not see (tools/skin/*-suppressions.txt).
set(TML_SKIN_RUN ${CMAKE_COMMAND} -E env
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/skin/lsan-suppressions.txt:print_suppressions=0"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/skin/tsan-suppressions.txt:print_suppressions=0"
    $<TARGET_FILE:orlan-skin>)
set(TML_SKIN_FONTS base base_b micro micro_b micro-sm micro-sm_b small small_b title title_b)
set(TML_SKIN_PALETTES Blue Default Green Military Red)

function(tml_generate_skin out_var)
  set(source "${PROJECT_SOURCE_DIR}/Gfx/Skin")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/skin")
  file(MAKE_DIRECTORY "${output}/Imagesets" "${output}/Fonts" "${output}/Brushes" "${output}/Palettes")
  set(pairs)

  file(GLOB manifests CONFIGURE_DEPENDS "${source}/Imagesets/*.xml")
  list(SORT manifests)
  foreach(manifest IN LISTS manifests)
    get_filename_component(name "${manifest}" NAME_WE)
    set(file "${output}/Imagesets/${name}.is")
    add_custom_command(
      OUTPUT "${file}"
      COMMAND ${TML_SKIN_RUN} imageset "${manifest}" "${file}"
      DEPENDS orlan-skin "${manifest}" "${source}/Imagesets/${name}.svg"
      COMMENT "Generating the image set ${name}.is"
      VERBATIM)
    list(APPEND pairs "../../../Gfx/Imagesets/${name}.is" "${file}")
  endforeach()

  set(faces /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
  foreach(name IN LISTS TML_SKIN_FONTS)
    set(file "${output}/Fonts/${name}.fnt")
    add_custom_command(
      OUTPUT "${file}"
      COMMAND ${TML_SKIN_RUN} font "${source}/Fonts/fonts.xml" ${name} "${file}"
      DEPENDS orlan-skin "${source}/Fonts/fonts.xml" ${faces}
      COMMENT "Generating the font ${name}.fnt"
      VERBATIM)
    list(APPEND pairs "../../../Gfx/Fonts/${name}.fnt" "${file}")
  endforeach()

  set(file "${output}/Brushes/brushes.bs")
  add_custom_command(
    OUTPUT "${file}"
    COMMAND ${TML_SKIN_RUN} brushes "${source}/Brushes/brushes.txt" "${file}"
    DEPENDS orlan-skin "${source}/Brushes/brushes.txt"
    COMMENT "Generating the brush set brushes.bs"
    VERBATIM)
  list(APPEND pairs "../../../Gfx/Brushes/brushes.bs" "${file}")

  file(GLOB palette_sources CONFIGURE_DEPENDS "${source}/Palettes/*.txt")
  foreach(name IN LISTS TML_SKIN_PALETTES)
    set(file "${output}/Palettes/${name}.pal")
    add_custom_command(
      OUTPUT "${file}"
      COMMAND ${TML_SKIN_RUN} palette "${source}/Palettes/${name}.txt" "${file}"
      DEPENDS orlan-skin ${palette_sources}
      COMMENT "Generating the palette ${name}.pal"
      VERBATIM)
    list(APPEND pairs "../../../Gfx/Palettes/${name}.pal" "${file}")
  endforeach()

  # The contact sheets at the three scales, made on demand (not part of ALL): every image, glyph and
  # brush drawn with the palette Default, for a person to look at.
  set(sheets)
  foreach(scale 0.8 1.0 1.25)
    set(sheet "${output}/contact-sheet-${scale}.png")
    set(generated)
    foreach(item IN LISTS pairs)
      if(IS_ABSOLUTE "${item}")
        list(APPEND generated "${item}")
      endif()
    endforeach()
    add_custom_command(
      OUTPUT "${sheet}"
      COMMAND ${TML_SKIN_RUN} sheet "${sheet}" "${output}" "${source}" ${scale}
      DEPENDS orlan-skin ${generated} ${manifests} "${source}/Fonts/fonts.xml"
      COMMENT "Drawing the skin's contact sheet at scale ${scale}"
      VERBATIM)
    list(APPEND sheets "${sheet}")
  endforeach()
  add_custom_target(orlan_skin_sheet DEPENDS ${sheets})

  set(${out_var} ${pairs} PARENT_SCOPE)
endfunction()
