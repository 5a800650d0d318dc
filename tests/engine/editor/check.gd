extends Node
# The game side of the editor tests: loads every file expect.gd names, as a game of the project
# does (imported, or through the addon's own loaders), holds what it gets against the expectation
# and plays a little of it. One line a check, "PASS: ..." or "FAIL: ...", then "CHECKS DONE"; the
# exit code is the number of failures.

const Expect = preload("res://expect.gd")
const PROPERTIES = ["loop", "loop_offset", "loop_end", "bpm", "beat_count", "bar_beats"]

var failures := 0


func check(p_label: String, p_ok: bool, p_detail: String) -> void:
	if p_ok:
		print("PASS: %s: %s" % [Expect.STAGE, p_label])
	else:
		failures += 1
		print("FAIL: %s: %s: %s" % [Expect.STAGE, p_label, p_detail])


func same(p_got, p_want) -> bool:
	if typeof(p_want) == TYPE_FLOAT:
		return typeof(p_got) in [TYPE_FLOAT, TYPE_INT] and is_equal_approx(float(p_got), p_want)
	return typeof(p_got) == typeof(p_want) and p_got == p_want


func _ready() -> void:
	for path in Expect.FILES:
		var want: Dictionary = Expect.FILES[path]
		var stream: AudioStream = load(path)
		check("%s loads" % path, stream != null, "load() returned null")
		if stream == null:
			continue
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
	print("CHECKS DONE")
	get_tree().quit(failures)
