# cmake -DDOC_DIR=... -DOUTPUT=... -P DocData.cmake
# Writes OUTPUT, a C++ source holding the class reference (DOC_DIR/*.xml, by name, one after the
# other, as godot-cpp joins them) that registers it with the binding for the editor's help.

file(GLOB xml_files "${DOC_DIR}/*.xml")
list(SORT xml_files)
set(hex "")
foreach(xml ${xml_files})
	file(READ "${xml}" bytes HEX)
	string(APPEND hex "${bytes}")
endforeach()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# 24 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n\t" bytes "${bytes}")

file(WRITE "${OUTPUT}" "// Generated from doc_classes/*.xml by cmake/DocData.cmake; edit those instead.
#include <godot_cpp/godot.hpp>

static const unsigned char doc_data[] = {
	${bytes}0
};

static godot::internal::DocDataRegistration doc_data_registration(reinterpret_cast<const char *>(doc_data), ${size});
")
