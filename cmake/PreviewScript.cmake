# cmake -DINPUT=... -DOUTPUT=... -P PreviewScript.cmake
# Writes OUTPUT, a C++ source holding the GDScript INPUT that registers it as the inspector's
# preview (src/editor/stream_preview.h).

file(READ "${INPUT}" hex HEX)
# 24 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n\t" bytes "${bytes}")

file(WRITE "${OUTPUT}" "// Generated from src/editor/stream_preview.gd by cmake/PreviewScript.cmake; edit that instead.
#include \"editor/stream_preview.h\"

static const char preview_script[] = {
	${bytes}0
};

static godot::StreamPreviewSource preview_source(preview_script);
")
