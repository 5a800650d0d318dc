# The library alone on a godot-cpp 4.5 checkout (CORVANE_GODOT_CPP) instead of
# binding/, for the platforms whose toolchains godot-cpp knows. One tree gives
# one template (GODOTCPP_TARGET, godot-cpp's default template_debug). The
# stand-in, tests, tools, benchmarks and fuzzers need binding/: none is built.

if(NOT EXISTS "${CORVANE_GODOT_CPP}/cmake/godotcpp.cmake")
	message(FATAL_ERROR "CORVANE_GODOT_CPP: '${CORVANE_GODOT_CPP}' is not a godot-cpp 4.5 checkout (no cmake/godotcpp.cmake)")
endif()
if(NOT GODOTCPP_CUSTOM_API_FILE AND NOT EXISTS "${CORVANE_GODOT_CPP}/gdextension/extension_api.json")
	message(FATAL_ERROR "${CORVANE_GODOT_CPP} has no gdextension/extension_api.json: "
		"pass the engine's dump with -DGODOTCPP_CUSTOM_API_FILE=/path/to/extension_api.json")
endif()
# Only the classes (and native structures) the library uses are generated and compiled.
set(GODOTCPP_BUILD_PROFILE "${PROJECT_SOURCE_DIR}/cmake/godot-cpp-profile.json" CACHE FILEPATH
	"godot-cpp build profile: the engine classes to generate")
# godot-cpp trims the API when configured.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GODOTCPP_BUILD_PROFILE}")

# Its headers' warnings are godot-cpp's, not ours.
set(GODOTCPP_SYSTEM_HEADERS ON CACHE BOOL "Expose godot-cpp's headers as SYSTEM")

add_subdirectory("${CORVANE_GODOT_CPP}" "${CMAKE_BINARY_DIR}/godot-cpp" EXCLUDE_FROM_ALL)
# Compiled a batch of its sources at a time: its headers are most of its compile time, and each
# template compiles all of it (a third of the CPU time of compiling them one by one).
set_target_properties(godot-cpp PROPERTIES UNITY_BUILD ON)

file(GLOB corvane_sources CONFIGURE_DEPENDS
	"${PROJECT_SOURCE_DIR}/src/common/*.cpp"
	"${PROJECT_SOURCE_DIR}/src/entry/*.cpp"
	"${PROJECT_SOURCE_DIR}/src/editor/*.cpp"
	"${PROJECT_SOURCE_DIR}/src/ogg_opus/*.cpp"
	"${PROJECT_SOURCE_DIR}/src/flac/*.cpp")

# godot-cpp's names: libcorvane.<platform>.<template>.<arch>[.nothreads]<suffix>.
get_target_property(godot_cpp_suffix godot-cpp GODOTCPP_SUFFIX)
set(CORVANE_ADDON_DIR "${CMAKE_BINARY_DIR}/addons/corvane" CACHE PATH "The addon folder the library goes to")
set(bin_dir "${CORVANE_ADDON_DIR}/bin")

add_library(corvane SHARED ${corvane_sources})
target_include_directories(corvane PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(corvane PRIVATE godot-cpp codec::opusfile codec::flac)
target_compile_definitions(corvane PRIVATE CORVANE_GODOT_CPP)
target_compile_options(corvane PRIVATE $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-Wall -Wextra>)
# The class reference for the editor's help, through godot-cpp's own generator (it needs Python,
# as godot-cpp's bindings do), in the editor and debug templates as godot-cpp's own test builds it.
if(GODOTCPP_TARGET MATCHES "editor|template_debug")
	find_package(Python3 REQUIRED COMPONENTS Interpreter)
	file(GLOB doc_classes CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc_classes/*.xml")
	target_doc_sources(corvane "${doc_classes}")
	# The inspector's preview script, as in the own build's debug library.
	set(preview_source "${CMAKE_CURRENT_BINARY_DIR}/stream_preview.gen.cpp")
	add_custom_command(OUTPUT "${preview_source}"
		COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/src/editor/stream_preview.gd" "-DOUTPUT=${preview_source}"
			-P "${PROJECT_SOURCE_DIR}/cmake/PreviewScript.cmake"
		DEPENDS "${PROJECT_SOURCE_DIR}/src/editor/stream_preview.gd" "${PROJECT_SOURCE_DIR}/cmake/PreviewScript.cmake"
		VERBATIM)
	target_sources(corvane PRIVATE "${preview_source}")
endif()
set_target_properties(corvane PROPERTIES
	PREFIX lib
	OUTPUT_NAME "corvane${godot_cpp_suffix}"
	LIBRARY_OUTPUT_DIRECTORY "${bin_dir}"
	RUNTIME_OUTPUT_DIRECTORY "${bin_dir}"
	ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/import"
	C_VISIBILITY_PRESET hidden
	CXX_VISIBILITY_PRESET hidden
	VISIBILITY_INLINES_HIDDEN ON)

# The engine looks up nothing but the entry point; the codecs stay inside.
if(APPLE)
	target_link_options(corvane PRIVATE "LINKER:-exported_symbol,_corvane_library_init")
elseif(EMSCRIPTEN)
	set_target_properties(corvane PROPERTIES SUFFIX .wasm)
	target_link_options(corvane PRIVATE -sSIDE_MODULE=1)
elseif(MSVC)
	# Only the dllexport'ed entry point leaves the DLL.
elseif(WIN32)
	target_link_options(corvane PRIVATE "LINKER:--exclude-libs,ALL" -static)
else()
	target_link_options(corvane PRIVATE
		"LINKER:--exclude-libs,ALL"
		"LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/corvane.map"
		"LINKER:--no-undefined"
		"LINKER:--as-needed"
		"LINKER:--enable-new-dtags")
	set_target_properties(corvane PROPERTIES
		BUILD_RPATH "\$ORIGIN"
		LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/corvane.map")
endif()

# corvane.gdextension for this platform's two templates; a second tree with the
# other GODOTCPP_TARGET and the same CORVANE_ADDON_DIR adds the other library.
get_target_property(arch godot-cpp GODOTCPP_ARCH)
set(platforms "Linux=linux;Darwin=macos;iOS=ios;Android=android;Emscripten=web;Windows=windows")
list(FILTER platforms INCLUDE REGEX "^${CMAKE_SYSTEM_NAME}=")
if(NOT platforms)
	message(FATAL_ERROR "CORVANE_GODOT_CPP: no engine platform for ${CMAKE_SYSTEM_NAME}")
endif()
string(REGEX REPLACE "^.*=" "" platform "${platforms}")
# iOS takes the library wrapped as an .xcframework (see the README).
set(extensions "linux=.so;android=.so;macos=.dylib;ios=.xcframework;web=.wasm;windows=.dll")
list(FILTER extensions INCLUDE REGEX "^${platform}=")
string(REGEX REPLACE "^.*=" "" extension "${extensions}")

set(CORVANE_LIBRARY_LINES "")
foreach(template debug release)
	if(platform STREQUAL "macos" OR platform STREQUAL "ios")
		set(tag "${platform}.${template}")
	elseif(platform STREQUAL "web" AND GODOTCPP_THREADS)
		set(tag "web.${template}.threads.${arch}")
	else()
		set(tag "${platform}.${template}.${arch}")
	endif()
	string(REPLACE ".${GODOTCPP_TARGET}" ".template_${template}" suffix "${godot_cpp_suffix}")
	string(APPEND CORVANE_LIBRARY_LINES "${tag} = \"res://addons/corvane/bin/libcorvane${suffix}${extension}\"\n")
endforeach()
# The icons and licences, and the same corvane.gdextension as cmake/Package.cmake writes (the
# lines hold godot-cpp's suffix, a generator expression, so it is generated from the template).
include("${PROJECT_SOURCE_DIR}/cmake/AddonFiles.cmake")
corvane_addon_files("${CORVANE_ADDON_DIR}" addon_files CORVANE_ICON_LINES)
configure_file("${PROJECT_SOURCE_DIR}/cmake/corvane.gdextension.in" "${CMAKE_CURRENT_BINARY_DIR}/corvane.gdextension.in" @ONLY)
file(GENERATE OUTPUT "${CORVANE_ADDON_DIR}/corvane.gdextension" INPUT "${CMAKE_CURRENT_BINARY_DIR}/corvane.gdextension.in")
