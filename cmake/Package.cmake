# The addon's own files and the ready-made addon: corvane.gdextension listing
# every library this tree builds and its icons, the icons themselves, the licences, and
# corvane-<version>.zip with addons/corvane/ at its root.

if(NOT TARGET corvane OR NOT CORVANE_SANITIZE STREQUAL "")
	return()
endif()

# x86-64 Linux is the host's: built here, or in the root for this tree.
set(platforms linux.x86_64 ${CORVANE_BUILT_PLATFORMS})
list(REMOVE_DUPLICATES platforms)

set(CORVANE_LIBRARY_LINES "")
set(addon_files)
foreach(platform ${platforms})
	string(REPLACE "." ";" parts "${platform}")
	list(GET parts 0 os)
	list(GET parts 1 arch)
	if(os STREQUAL "windows")
		set(suffix .dll)
	elseif(os STREQUAL "macos")
		set(suffix .dylib)
	else()
		set(suffix .so)
	endif()
	foreach(template debug release)
		set(file_name libcorvane.${os}.template_${template}.${arch}${suffix})
		if(os STREQUAL "macos")
			# The universal library serves either CPU: its lines name no architecture.
			set(key ${os}.${template})
		else()
			set(key ${os}.${template}.${arch})
		endif()
		string(APPEND CORVANE_LIBRARY_LINES "${key} = \"res://addons/corvane/bin/${file_name}\"\n")
		list(APPEND addon_files "${CORVANE_ADDON_DIR}/bin/${file_name}")
	endforeach()
endforeach()
include("${PROJECT_SOURCE_DIR}/cmake/AddonFiles.cmake")
corvane_addon_files("${CORVANE_ADDON_DIR}" files CORVANE_ICON_LINES)
list(APPEND addon_files ${files})
configure_file("${PROJECT_SOURCE_DIR}/cmake/corvane.gdextension.in"
	"${CORVANE_ADDON_DIR}/corvane.gdextension" @ONLY)
list(APPEND addon_files "${CORVANE_ADDON_DIR}/corvane.gdextension")

# Packed from a copy, so the archive holds the addon and nothing else.
set(CORVANE_ZIP "${CMAKE_BINARY_DIR}/corvane-${PROJECT_VERSION}.zip")
set(stage "${CMAKE_BINARY_DIR}/package")
set(copy_commands)
foreach(file ${addon_files})
	file(RELATIVE_PATH relative "${CORVANE_ADDON_DIR}" "${file}")
	list(APPEND copy_commands COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${stage}/addons/corvane/${relative}")
endforeach()
set(builders)
get_target_property(imported corvane IMPORTED)
if(NOT imported)
	list(APPEND builders corvane corvane_debug)
endif()
foreach(platform ${CORVANE_BUILT_PLATFORMS})
	list(APPEND builders platform.${platform})
endforeach()
add_custom_command(
	OUTPUT "${CORVANE_ZIP}"
	COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
	${copy_commands}
	COMMAND "${CMAKE_COMMAND}" -E chdir "${stage}" "${CMAKE_COMMAND}" -E tar cf "${CORVANE_ZIP}" --format=zip addons
	DEPENDS ${addon_files}
	COMMENT "Packing corvane-${PROJECT_VERSION}.zip"
	VERBATIM)
add_custom_target(addon_zip ALL DEPENDS "${CORVANE_ZIP}")
add_dependencies(addon_zip ${builders})
