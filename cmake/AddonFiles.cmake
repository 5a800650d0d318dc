# The addon's files beside its libraries, the same from either build (binding/ or godot-cpp):
# one icon per stream class, named after it, for the FileSystem dock and the inspector; our
# licence; and the codecs' notices, which travel with their binaries (every platform's codecs
# come from the same sources).

# corvane_addon_files(ADDON_DIR FILES_VAR ICON_LINES_VAR): copies them into ADDON_DIR; sets
# FILES_VAR to their paths and ICON_LINES_VAR to corvane.gdextension's [icons] lines.
function(corvane_addon_files addon_dir files_var icon_lines_var)
	set(files)
	file(GLOB icons CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/icons/*.svg")
	list(SORT icons)
	set(icon_lines "")
	foreach(icon ${icons})
		get_filename_component(class_name "${icon}" NAME_WE)
		string(APPEND icon_lines "${class_name} = \"res://addons/corvane/icons/${class_name}.svg\"\n")
		configure_file("${icon}" "${addon_dir}/icons/${class_name}.svg" COPYONLY)
		list(APPEND files "${addon_dir}/icons/${class_name}.svg")
	endforeach()
	configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${addon_dir}/LICENSE" COPYONLY)
	list(APPEND files "${addon_dir}/LICENSE")
	foreach(name libogg libopus opusfile libFLAC)
		configure_file("${CORVANE_CODEC_PREFIX}/licenses/${name}.txt" "${addon_dir}/licenses/${name}.txt" COPYONLY)
		list(APPEND files "${addon_dir}/licenses/${name}.txt")
	endforeach()
	set(${files_var} ${files} PARENT_SCOPE)
	set(${icon_lines_var} "${icon_lines}" PARENT_SCOPE)
endfunction()
