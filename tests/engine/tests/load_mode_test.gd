# load_mode: Decompressed On Load plays what Compressed In Memory plays from a straight decode,
# frame for frame (FLAC and Ogg Opus alike: the same decoder, run once where the data or the mode
# is set), in whatever order the mode and the data come, stored and loaded back, through seeks,
# starts and loop restarts, in many voices at once and when the stream changes under a playing
# voice; an oversized file and a damaged one as the library says. The library's lines are caught
# by a Logger, which is how a script sees them.
extends "res://test_case.gd"

const FILES := {"opus": "opus_stereo.opus", "flac": "flac_stereo.flac"}
# A second file of each format, of another length, channel count and (FLAC) rate.
const OTHER := {"opus": "opus_mono.opus", "flac": "flac_mono24.flac"}
const CLASS_OF := {"opus": "AudioStreamOggOpus", "opus_chained": "AudioStreamOggOpus", "flac": "AudioStreamFLAC"}
const COMPRESSED := 0
const DECOMPRESSED := 1


# The error lines the engine prints while it is added, from any thread.
class Lines extends Logger:
	var _lines := PackedStringArray()
	var _mutex := Mutex.new()

	func _log_message(message: String, error: bool) -> void:
		if error:
			_mutex.lock()
			_lines.append(message.strip_edges())
			_mutex.unlock()

	func _log_error(function: String, _file: String, _line: int, code: String, rationale: String, _editor_notify: bool, _error_type: int, _script_backtraces: Array[ScriptBacktrace]) -> void:
		_mutex.lock()
		_lines.append("%s: %s" % [function, rationale if rationale != "" else code])
		_mutex.unlock()

	# What came since the last take.
	func take() -> PackedStringArray:
		_mutex.lock()
		var got := _lines.duplicate()
		_lines.clear()
		_mutex.unlock()
		return got


var _lines: Lines


func lines() -> Lines:
	if _lines == null:
		_lines = Lines.new()
		OS.add_logger(_lines)
	return _lines


func cleanup() -> void:
	if _lines != null:
		OS.remove_logger(_lines)
		_lines = null
	super()


func format_rows() -> Array:
	return FILES.keys().map(func(f): return {name = f, format = f, file = FILES[f]})


func bytes_of(name: String) -> PackedByteArray:
	return FileAccess.get_file_as_bytes(fixture_path(name))


func load_fresh(name: String) -> AudioStream:
	return ResourceLoader.load(fixture_path(name), "", ResourceLoader.CACHE_MODE_IGNORE)


func stream_of(format: String, bytes: PackedByteArray, mode: int) -> AudioStream:
	var stream: AudioStream = ClassDB.instantiate(CLASS_OF[format])
	stream.load_mode = mode
	stream.data = bytes
	return stream


# The whole file as a compressed playback plays it from its first frame, as the resampler passes
# frames through at the file's rate: a pass of a loop over the whole file, which has all of them.
func straight(name: String) -> PackedVector2Array:
	var facts: Dictionary = fixtures[name]
	var stream := stream_of(facts.format, bytes_of(name), COMPRESSED)
	stream.loop = true
	var n: int = facts.frames
	var got := mix_native(start(stream), facts.rate, 2 * n)
	return got.slice(RESAMPLER_DELAY, RESAMPLER_DELAY + n)


# The sample a start or a seek at seconds begins on: the playbacks truncate.
func sample_at(seconds: float, rate: int) -> int:
	return int(seconds * rate)


func joined(frames: PackedVector2Array, segments: Array) -> PackedVector2Array:
	var out := PackedVector2Array()
	for segment in segments:
		out.append_array(frames.slice(segment[0], segment[1]))
	return out


# Mixes count frames at the file's rate and holds them against these frames, RESAMPLER_DELAY late.
func check_plays(playback: AudioStreamPlayback, rate: int, decoded: PackedVector2Array, count: int, tolerance: float, what: String) -> bool:
	var got := mix_native(playback, rate, count)
	var want := PackedVector2Array()
	want.resize(RESAMPLER_DELAY)
	want.append_array(decoded)
	want.resize(count)
	return check_frames(got, want, tolerance, what)


func test_constants() -> void:
	for format in FILES:
		var cls: String = CLASS_OF[format]
		check_eq(ClassDB.class_get_integer_constant(cls, "LOAD_MODE_COMPRESSED"), COMPRESSED, cls + ".LOAD_MODE_COMPRESSED")
		check_eq(ClassDB.class_get_integer_constant(cls, "LOAD_MODE_DECOMPRESSED"), DECOMPRESSED, cls + ".LOAD_MODE_DECOMPRESSED")
		check_eq(ClassDB.instantiate(cls).load_mode, COMPRESSED, "a new %s's load_mode" % cls)
		check_eq(load_fresh(FILES[format]).load_mode, COMPRESSED, FILES[format] + " loaded by path: load_mode")


# Every fixture, mono to surround and a chained Ogg Opus file: against the codec's own decode, and
# frame for frame what the compressed stream plays.
func cases_decodes_as_compressed() -> Array:
	return (fixture_names("opus") + fixture_names("opus_chained") + fixture_names("flac")).map(func(n): return {name = n})


func test_decodes_as_compressed(row: Dictionary) -> void:
	var name: String = row.name
	var facts: Dictionary = fixtures[name]
	var compressed := load_fresh(name)
	compressed.loop = false
	var decoded := load_fresh(name)
	decoded.loop = false
	decoded.load_mode = DECOMPRESSED
	check_eq(decoded.load_mode, DECOMPRESSED, name + "'s load_mode")
	check(decoded.is_valid(), name + " decompressed is valid")
	check_eq(decoded.get_length(), compressed.get_length(), name + " decompressed: length")
	check_eq(decoded.get_channel_count(), compressed.get_channel_count(), name + " decompressed: channels")
	var want := mix_native(start(compressed), facts.rate, facts.frames + 4096)
	var playback := start(decoded)
	var got := mix_native(playback, facts.rate, facts.frames + 4096)
	var tolerance := OPUS_TOLERANCE if facts.format == "opus_chained" else tolerance_for(name)
	check_through_resampler(got, reference_frames(name), tolerance, name + " decompressed against the codec's decode")
	check_frames(got, want, 0.0, name + " decompressed against compressed")
	check(not playback.is_playing(), name + " decompressed still plays after its end")
	# From the middle on (across the chained file's second link), exact from its first frame.
	var n: int = facts.frames
	var seconds: float = float(n / 2) / facts.rate
	var first := sample_at(seconds, facts.rate)
	check_plays(start(decoded, seconds), facts.rate, straight(name).slice(first), n - first - 8, 0.0, name + " decompressed from the middle")


# The mode and the data in any order, and the mode refused a value it has not.
func cases_mode_and_data_in_any_order() -> Array:
	var rows := []
	for row in format_rows():
		for order in ["mode first", "data first", "data set again", "mode off and on", "duplicated", "an unknown mode"]:
			rows.append({name = "%s, %s" % [row.name, order], format = row.format, file = row.file, order = order})
	return rows


func test_mode_and_data_in_any_order(row: Dictionary) -> void:
	var bytes := bytes_of(row.file)
	var stream: AudioStream = ClassDB.instantiate(CLASS_OF[row.format])
	match row.order:
		"mode first":
			stream.load_mode = DECOMPRESSED
			stream.data = bytes
		"data first":
			stream.data = bytes
			stream.load_mode = DECOMPRESSED
		"data set again":
			stream.load_mode = DECOMPRESSED
			stream.data = bytes_of(OTHER[row.format])
			stream.data = bytes
		"mode off and on":
			stream.data = bytes
			stream.load_mode = DECOMPRESSED
			stream.load_mode = COMPRESSED
			stream.load_mode = DECOMPRESSED
		"duplicated":
			var original := stream_of(row.format, bytes, DECOMPRESSED)
			stream = original.duplicate()
			original.data = PackedByteArray()
		"an unknown mode":
			stream.data = bytes
			stream.load_mode = DECOMPRESSED
			var caught := lines()
			caught.take()
			stream.set_load_mode(2)
			stream.set_load_mode(-1)
			var got := caught.take()
			check(got.size() == 2 and Array(got).all(func(l): return l.begins_with("set_load_mode")), "%s: an error for each unknown mode (%s)" % [row.name, got])
	check_eq(stream.load_mode, DECOMPRESSED, row.name + ": load_mode")
	check(stream.is_valid(), row.name + ": valid")
	var facts: Dictionary = fixtures[row.file]
	check_near(stream.get_length(), float(facts.frames) / facts.rate, 1e-9, row.name + ": length")
	var whole := straight(row.file)
	check_plays(start(stream), facts.rate, whole, facts.frames - 8, 0.0, row.name + ": from the start")
	var first := sample_at(0.3, facts.rate)
	check_plays(start(stream, 0.3), facts.rate, whole.slice(first), facts.frames - first - 8, 0.0, row.name + ": from 0.3 s")


# Saved as .tres and .res and loaded back: the mode with the bytes, whatever order the file sets
# them in, and playing as it was saved.
func cases_stored_and_loaded() -> Array:
	var rows := []
	for row in format_rows():
		for extension in ["tres", "res"]:
			for mode in [COMPRESSED, DECOMPRESSED]:
				rows.append({name = "%s .%s mode %d" % [row.name, extension, mode], format = row.format, file = row.file, extension = extension, mode = mode})
		rows.append({name = row.name + " .tres, load_mode before data", format = row.format, file = row.file, extension = "tres", mode = DECOMPRESSED, mode_first = true})
	return rows


func test_stored_and_loaded(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := stream_of(row.format, bytes_of(row.file), row.mode)
	stream.loop = true
	stream.loop_offset = 0.25
	var path := "user://load_mode_%s_%d%s.%s" % [row.format, row.mode, "_first" if row.has("mode_first") else "", row.extension]
	if not check_eq(ResourceSaver.save(stream, path), OK, row.name + ": saved"):
		return
	if row.has("mode_first"):
		var text := FileAccess.get_file_as_string(path)
		var mode_line := "load_mode = %d" % row.mode
		if not check(text.contains("\n" + mode_line + "\n") and text.contains("\ndata = "), "%s: the .tres holds data and %s:\n%s" % [row.name, mode_line, text.left(400)]):
			return
		text = text.replace("\n" + mode_line + "\n", "\n").replace("\ndata = ", "\n" + mode_line + "\ndata = ")
		var file := FileAccess.open(path, FileAccess.WRITE)
		file.store_string(text)
		file.close()
	var back: AudioStream = ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE)
	if not check(back != null, row.name + ": loaded back"):
		return
	check_eq(back.get_class(), CLASS_OF[row.format], row.name + ": class")
	check_eq(back.load_mode, row.mode, row.name + ": load_mode")
	check_eq(back.loop, true, row.name + ": loop")
	check_eq(back.loop_offset, 0.25, row.name + ": loop_offset")
	check(back.get_data() == stream.get_data(), row.name + ": the compressed bytes kept")
	# From 0.3 s to the end, then a pass from the loop offset.
	var whole := straight(row.file)
	var n: int = facts.frames
	var first := sample_at(0.3, facts.rate)
	var offset := sample_at(0.25, facts.rate)
	var want := joined(whole, [[first, n], [offset, n]])
	# Exact from each first frame decompressed; a compressed Ogg Opus start decodes from before it.
	var tolerance := 0.0 if row.mode == DECOMPRESSED else tolerance_for(row.file)
	check_plays(start(back, 0.3), facts.rate, want, want.size() - 4 * RESAMPLER_AHEAD, tolerance, row.name + ": plays as saved")


# Starts, seeks and loop restarts of a decompressed stream: each exact from its first frame.
func cases_seeks_and_loops() -> Array:
	return format_rows()


func test_seeks_and_loops(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var rate: int = facts.rate
	var n: int = facts.frames
	var whole := straight(row.file)
	var stream := stream_of(row.format, bytes_of(row.file), DECOMPRESSED)
	for seconds in [0.0, 0.1, 0.55, 0.9]:
		var first := sample_at(seconds, rate)
		check_plays(start(stream, seconds), rate, whole.slice(first), mini(4096, n - first - 8), 0.0, "%s from %s s" % [row.name, seconds])

	# Positions as the engine's own Ogg Vorbis reports them: the start fills the resampler's first
	# block, a seek lands on its sample.
	var positioned := start(stream, 0.2)
	check_near(positioned.get_playback_position(), 0.2 + float(RESAMPLER_AHEAD) / rate, 1e-6, row.name + ": position at the start")
	positioned.seek(0.7)
	check_near(positioned.get_playback_position(), 0.7, 1.0 / rate, row.name + ": position after a seek")
	positioned.seek(-1.0)
	check_near(positioned.get_playback_position(), 0.0, 1e-6, row.name + ": position after a seek before the start")

	# A seek while playing: the resampler's held frames, then the seek's frames.
	for seconds in [0.1, 0.55]:
		var playback := start(stream, 0.4)
		var before := 1000
		mix_native(playback, rate, before)
		playback.seek(seconds)
		var held: int = (before / RESAMPLER_AHEAD + 1) * RESAMPLER_AHEAD - (before - RESAMPLER_DELAY)
		var first := sample_at(0.4, rate)
		var got := mix_native(playback, rate, 2048)
		var want := whole.slice(first + before - RESAMPLER_DELAY, first + before - RESAMPLER_DELAY + held)
		want.append_array(whole.slice(int(seconds * rate), int(seconds * rate) + 2048 - held))
		check_frames(got, want, 0.0, "%s: seek to %s s" % [row.name, seconds])

	# Loop restarts: from an offset, to a loop end, on a beat, and the looping parameter's kind of
	# override (the stream not looping, the playback told to).
	var offset := int(0.25 * rate)
	var end := int(0.75 * rate)
	var loops := [
		{what = "whole", offset = 0.0, end = 0.0, segments = [[0, n], [0, n], [0, n]]},
		{what = "from an offset", offset = 0.25, end = 0.0, segments = [[0, n], [offset, n], [offset, n]]},
		{what = "to a loop end", offset = 0.25, end = 0.75, segments = [[0, end], [offset, end], [offset, end], [offset, end]]},
		{what = "to a beat", offset = 0.1, end = 0.2, bpm = 480.0, segments = [[0, int(0.2 * rate)], [int(0.1 * rate), int(0.2 * rate)], [int(0.1 * rate), int(0.2 * rate)]]},
	]
	for loop in loops:
		stream.loop = true
		stream.loop_offset = loop.offset
		stream.loop_end = loop.end
		stream.bpm = loop.get("bpm", 0.0)
		stream.beat_count = 2
		var want := joined(whole, loop.segments)
		var looping := start(stream)
		check_plays(looping, rate, want, want.size() - 4 * RESAMPLER_AHEAD, 0.0, "%s: loop %s" % [row.name, loop.what])
		check_eq(looping.get_loop_count(), loop.segments.size() - 1, "%s: loop %s: loop count" % [row.name, loop.what])
	stream.bpm = 0.0
	stream.loop_end = 0.0

	# The file's own loop tags, decompressed after the load applied them.
	var tagged_name: String = {"opus": "opus_loop.opus", "flac": "flac_loop.flac"}[row.format]
	var tagged := load_fresh(tagged_name)
	tagged.load_mode = DECOMPRESSED
	var a: int = fixtures[tagged_name].loop_start
	var b: int = fixtures[tagged_name].loop_end
	var want := joined(straight(tagged_name), [[0, b], [a, b], [a, b]])
	check_plays(start(tagged), rate, want, want.size() - 8, 0.0, row.name + ": the tagged loop")


# 32 voices of one decompressed stream, each from its own position, mixed in turn a block at a
# time as the server mixes them: each plays its own frames.
func cases_many_voices() -> Array:
	return format_rows()


func test_many_voices(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var rate: int = facts.rate
	var whole := straight(row.file)
	var stream := stream_of(row.format, bytes_of(row.file), DECOMPRESSED)
	var voices := []
	var got := []
	for i in 32:
		voices.append(start(stream, i * 0.025))
		got.append(PackedVector2Array())
	for block in 8:
		for i in voices.size():
			got[i].append_array(mix_native(voices[i], rate, 512))
	for i in voices.size():
		var want := PackedVector2Array()
		want.resize(RESAMPLER_DELAY)
		var first := sample_at(i * 0.025, rate)
		want.append_array(whole.slice(first, first + 8 * 512 - RESAMPLER_DELAY))
		check_frames(got[i], want, 0.0, "%s: voice %d from %s s" % [row.name, i, i * 0.025])
	# Stopped and started again, a voice reads the same audio from its new start.
	voices[5].stop()
	voices[5].start(0.5)
	check_plays(voices[5], rate, whole.slice(sample_at(0.5, rate)), 2048, 0.0, row.name + ": a voice started again")


# A playing voice keeps the audio it started with when the stream's data or mode changes; a new
# voice plays what the stream holds now.
func cases_changed_under_a_playing_voice() -> Array:
	var rows := []
	for row in format_rows():
		for change in ["data", "mode off", "mode on", "data and mode"]:
			rows.append({name = "%s, %s" % [row.name, change], format = row.format, file = row.file, change = change})
	return rows


func test_changed_under_a_playing_voice(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var rate: int = facts.rate
	var other: String = OTHER[row.format]
	var whole := straight(row.file)
	var stream := stream_of(row.format, bytes_of(row.file), COMPRESSED if row.change == "mode on" else DECOMPRESSED)
	var playing := start(stream, 0.1)
	var first := sample_at(0.1, rate)
	var got := mix_native(playing, rate, 1000)
	var new_file: String = row.file
	match row.change:
		"data":
			stream.data = bytes_of(other)
			new_file = other
		"mode off":
			stream.load_mode = COMPRESSED
		"mode on":
			stream.load_mode = DECOMPRESSED
		"data and mode":
			stream.data = bytes_of(other)
			stream.load_mode = COMPRESSED
			stream.data = PackedByteArray()
			stream.data = bytes_of(other)
			new_file = other
	got.append_array(mix_native(playing, rate, 3000))
	var want := PackedVector2Array()
	want.resize(RESAMPLER_DELAY)
	want.append_array(whole.slice(first, first + 4000 - RESAMPLER_DELAY))
	check_frames(got, want, tolerance_for(row.file) if row.change == "mode on" else 0.0, row.name + ": the playing voice")
	check(playing.is_playing(), row.name + ": the playing voice stopped")
	var new_facts: Dictionary = fixtures[new_file]
	check_plays(start(stream), new_facts.rate, straight(new_file), 4000, 0.0, row.name + ": a new voice")


# The audio thread mixing players of a decompressed stream while it changes under them: its data and
# mode set by the script, and the stored stream loaded again with CACHE_MODE_REPLACE (as the editor
# does after a reimport), on the main thread and in a loading thread. Whether such a load sets the
# playing stream's properties or makes a new stream is the engine's (4.5 and the 4.6 trees differ,
# and a threaded load can take the cache over). Nothing frees what a voice reads (the sanitizer run
# would say so), and they play on.
func cases_changed_while_the_audio_thread_plays() -> Array:
	return format_rows()


func test_changed_while_the_audio_thread_plays(row: Dictionary) -> void:
	var path := "user://load_mode_playing_%s.res" % row.format
	var saved := stream_of(row.format, bytes_of(row.file), DECOMPRESSED)
	saved.loop = true
	if not check_eq(ResourceSaver.save(saved, path), OK, row.name + ": saved"):
		return
	var stream: AudioStream = ResourceLoader.load(path)
	var players := []
	for i in 8:
		var player := AudioStreamPlayer.new()
		player.stream = stream
		add_node(player)
		player.play(i * 0.1)
		players.append(player)
	var other := bytes_of(OTHER[row.format])
	for step in 24:
		await tree.create_timer(0.02).timeout
		match step % 4:
			0:
				stream.data = other
			1:
				stream.load_mode = COMPRESSED if stream.load_mode == DECOMPRESSED else DECOMPRESSED
			2:
				var again = ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_REPLACE)
				check(again is AudioStream and again.load_mode == DECOMPRESSED and again.is_valid(), "%s: loaded again (%s)" % [row.name, again])
			3:
				ResourceLoader.load_threaded_request(path, "", false, ResourceLoader.CACHE_MODE_REPLACE)
				await threaded_load_status(path, 5.0)
				var again = ResourceLoader.load_threaded_get(path)
				check(again is AudioStream and again.load_mode == DECOMPRESSED and again.is_valid(), "%s: loaded again in a thread (%s)" % [row.name, again])
		if step % 6 == 0:
			players[step % 8].play(0.2)
	await tree.create_timer(0.2).timeout
	for i in players.size():
		check(players[i].playing, "%s: player %d stopped" % [row.name, i])


# A file whose header claims an hour: refused before decoding, with the library's line, and played
# compressed; at the mode's set and at the data's alike.
func cases_oversized() -> Array:
	return [{name = "mode after the data", mode_first = false}, {name = "mode before the data", mode_first = true}]


func test_oversized(row: Dictionary) -> void:
	var name := "flac_oversized.flac"
	var facts: Dictionary = fixtures[name]
	var want_line := "AudioStreamFLAC: Decompressed On Load: the decoded audio would take %.1f MiB, over the limit of 256 MiB; the stream stays compressed" % (facts.frames * 8 / 1048576.0)
	var caught := lines()
	caught.take()
	var stream: AudioStream = ClassDB.instantiate("AudioStreamFLAC")
	if row.mode_first:
		stream.load_mode = DECOMPRESSED
		stream.data = bytes_of(name)
	else:
		stream.data = bytes_of(name)
		check_eq(caught.take(), PackedStringArray(), "no line while it is compressed")
		stream.load_mode = DECOMPRESSED
	check_eq(caught.take(), PackedStringArray([want_line]), row.name + ": the line")
	check(stream.is_valid(), row.name + ": valid")
	check_near(stream.get_length(), 3600.0, 1e-9, row.name + ": the length its header gives")
	check_eq(stream.load_mode, DECOMPRESSED, row.name + ": load_mode as set")
	var whole := straight("flac_stereo.flac")
	check_plays(start(stream), facts.rate, whole, 8192, 0.0, row.name + ": plays compressed")
	check_plays(start(stream, 0.5), facts.rate, whole.slice(22050), 8192, 0.0, row.name + ": plays compressed from 0.5 s")


# Damaged bytes play as they play compressed; a file that is no file of the format stays invalid
# in either mode. Decompressed, the decoder's lines come when the mode is set, not while it plays.
func cases_damaged() -> Array:
	var rows := []
	for row in format_rows():
		for damage in ["bytes changed", "cut short", "not the format"]:
			rows.append({name = "%s, %s" % [row.name, damage], format = row.format, file = row.file, damage = damage})
	return rows


func damaged_bytes(format: String, bytes: PackedByteArray, damage: String) -> PackedByteArray:
	match damage:
		"bytes changed":
			var out := bytes.duplicate()
			for i in range(out.size() / 2, out.size() / 2 + 200):
				out[i] ^= 0x5a
			return out
		"cut short":
			return bytes.slice(0, bytes.size() * 6 / 10)
	return bytes_of("bad." + format)


func test_damaged(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var bytes := damaged_bytes(row.format, bytes_of(row.file), row.damage)
	var caught := lines()
	caught.take()
	var compressed := stream_of(row.format, bytes, COMPRESSED)
	var compressed_set_lines := caught.take()
	var want := mix_native(start(compressed), facts.rate, facts.frames + 4096)
	var compressed_play_lines := caught.take()
	var decoded := stream_of(row.format, bytes, DECOMPRESSED)
	var decoded_set_lines := caught.take()
	var playback := start(decoded)
	var got := mix_native(playback, facts.rate, facts.frames + 4096)
	var decoded_play_lines := caught.take()
	check_eq(decoded.is_valid(), compressed.is_valid(), row.name + ": valid as compressed")
	check_eq(decoded.get_length(), compressed.get_length(), row.name + ": length as compressed")
	check_frames(got, want, 0.0, row.name + ": plays as compressed")
	check(not playback.is_playing(), row.name + ": still plays after its end")
	if not compressed.is_valid():
		check_eq(decoded_set_lines, compressed_set_lines, row.name + ": the same line for invalid data")
		return
	# What decoding prints, printed once at the set, none of it in the mixing.
	var decoder_lines := Array(compressed_play_lines).filter(func(l): return not l.begins_with("AudioStreamPlayback"))
	check(decoder_lines.is_empty(), "%s: compressed, lines of no playback (%s)" % [row.name, compressed_play_lines])
	check_eq(decoded_play_lines, PackedStringArray(), row.name + ": decompressed, no line while it plays")
	var after_class := func(l: String): return l.substr(l.find(":"))
	check_eq(Array(decoded_set_lines).map(after_class), Array(compressed_play_lines).map(after_class), row.name + ": decompressed, the playback's lines at the set")
	# Each kind of fault once a decoder's owner: a playback that meets the damage again, looping and
	# started over, prints nothing new, and a new one its own lines once more.
	check_eq(compressed_play_lines, each_once(compressed_play_lines), row.name + ": compressed, each line once")
	check_eq(decoded_set_lines, each_once(decoded_set_lines), row.name + ": decompressed, each line once")
	compressed.loop = true
	var looping := start(compressed)
	mix_native(looping, facts.rate, 3 * facts.frames)
	check_eq(caught.take(), compressed_play_lines, row.name + ": compressed, its lines once over three loops")
	looping.start(0.0)
	mix_native(looping, facts.rate, facts.frames)
	check_eq(caught.take(), PackedStringArray(), row.name + ": compressed, no line again when started over")


func each_once(lines: PackedStringArray) -> PackedStringArray:
	var out := PackedStringArray()
	for line in lines:
		if not out.has(line):
			out.append(line)
	return out


# A threaded load of a stored stream whose load_mode is 1: the mode kept and the audio playing
# decompressed; the decode in the loading thread, its line when it does not fit too.
func cases_threaded_load() -> Array:
	var rows := format_rows()
	rows.append({name = "oversized", format = "flac", file = "flac_oversized.flac"})
	return rows


func test_threaded_load(row: Dictionary) -> void:
	var stream := stream_of(row.format, bytes_of(row.file), COMPRESSED)
	stream.load_mode = DECOMPRESSED
	var path := "user://load_mode_threaded_%s.res" % row.name
	if not check_eq(ResourceSaver.save(stream, path), OK, row.name + ": saved"):
		return
	var caught := lines()
	caught.take()
	if not check_eq(ResourceLoader.load_threaded_request(path, "", false, ResourceLoader.CACHE_MODE_IGNORE), OK, "load_threaded_request(%s)" % path):
		return
	var status: int = await threaded_load_status(path)
	check_eq(status, ResourceLoader.THREAD_LOAD_LOADED, path + "'s threaded load status")
	var back = ResourceLoader.load_threaded_get(path)
	if not check(back is AudioStream and back.is_valid(), "load_threaded_get(%s) gives a valid stream" % path):
		return
	check_eq(back.load_mode, DECOMPRESSED, row.name + ": load_mode")
	var got := caught.take()
	if row.file == "flac_oversized.flac":
		check(got.size() == 1 and got[0].begins_with("AudioStreamFLAC: Decompressed On Load: the decoded audio would take"), "%s: the line, once (%s)" % [row.name, got])
		check_plays(start(back), 44100, straight("flac_stereo.flac"), 8192, 0.0, row.name + ": plays compressed")
		return
	check_eq(got, PackedStringArray(), row.name + ": no line")
	var facts: Dictionary = fixtures[row.file]
	var first := sample_at(0.3, facts.rate)
	check_plays(start(back, 0.3), facts.rate, straight(row.file).slice(first), facts.frames - first - 8, 0.0, row.name + ": plays from 0.3 s")
