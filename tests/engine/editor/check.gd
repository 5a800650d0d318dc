extends Node
# The game side of the editor tests: loads every file expect.gd names, as a game of the project
# does (imported, or through the addon's own loaders), holds what it gets against the expectation
# and plays a little of it. One line a check, "PASS: ..." or "FAIL: ...", then "CHECKS DONE"; the
# exit code is the number of failures.

const PROPERTIES = ["loop", "loop_offset", "loop_end", "bpm", "beat_count", "bar_beats", "load_mode"]

var failures := 0
var stage := ""


func check(p_label: String, p_ok: bool, p_detail: String) -> void:
	if p_ok:
		print("PASS: %s: %s" % [stage, p_label])
	else:
		failures += 1
		print("FAIL: %s: %s: %s" % [stage, p_label, p_detail])


func same(p_got, p_want) -> bool:
	if typeof(p_want) == TYPE_FLOAT:
		return typeof(p_got) in [TYPE_FLOAT, TYPE_INT] and is_equal_approx(float(p_got), p_want)
	return typeof(p_got) == typeof(p_want) and p_got == p_want


func _ready() -> void:
	# The driver writes expect.gd for each run: STAGE, FILES and, for some, RAW.
	var constants: Dictionary = (load("res://expect.gd") as Script).get_script_constant_map()
	stage = constants["STAGE"]
	for path in constants["FILES"]:
		check_file(path, constants["FILES"][path])
	if constants.has("RAW"):
		check_raw_copies(constants["RAW"])
	print("CHECKS DONE")
	get_tree().quit(failures)


# Only a res:// file with an .import file is imported: the same two files under user:// and at an
# absolute path load through the addon's own loaders, with the file's own settings.
func check_raw_copies(p_raw: Dictionary) -> void:
	for source in p_raw:
		var name: String = source.get_file()
		for file in [name, name + ".import"]:
			var bytes := FileAccess.get_file_as_bytes(source.get_base_dir().path_join(file))
			var out := FileAccess.open("user://" + file, FileAccess.WRITE)
			out.store_buffer(bytes)
			out.close()
		check_file("user://" + name, p_raw[source])
		check_file(OS.get_user_data_dir().path_join(name), p_raw[source])


func check_file(path: String, want: Dictionary) -> void:
	var stream: AudioStream = load(path)
	check("%s loads" % path, stream != null, "load() returned null")
	if stream == null:
		return
	check("%s class" % path, stream.get_class() == want["class"], "got %s, want %s" % [stream.get_class(), want["class"]])
	for property in PROPERTIES:
		if want.has(property):
			var got = stream.get(property)
			check("%s %s" % [path, property], same(got, want[property]), "got %s, want %s" % [got, want[property]])
	check("%s length" % path, is_equal_approx(stream.get_length(), want["length"]), "got %s, want %s" % [stream.get_length(), want["length"]])
	# A tenth of a second from the start: the import kept the audio, not only the settings.
	var playback := stream.instantiate_playback()
	playback.start(0.0)
	var frames := playback.mix_audio(1.0, 4800)
	var peak := 0.0
	for frame in frames:
		peak = maxf(peak, maxf(absf(frame.x), absf(frame.y)))
	playback.stop()
	check("%s plays" % path, frames.size() == 4800 and peak > 0.05, "%d frames, peak %s" % [frames.size(), peak])
	# Decompressed On Load plays what the same bytes play compressed, frame for frame.
	if want.get("load_mode", 0) == 1:
		var compressed: AudioStream = ClassDB.instantiate(want["class"])
		compressed.data = stream.get_data()
		var straight := compressed.instantiate_playback()
		straight.start(0.0)
		var want_frames := straight.mix_audio(1.0, 4800)
		var first_unequal := -1
		for i in mini(frames.size(), want_frames.size()):
			if frames[i] != want_frames[i]:
				first_unequal = i
				break
		check("%s plays decompressed as compressed" % path, frames.size() == want_frames.size() and first_unequal < 0,
			"%d frames against %d, first unequal frame %d" % [frames.size(), want_frames.size(), first_unequal])
