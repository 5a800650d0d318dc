# Playing a stream as the engine mixes it: starts at a position, loops (from an offset, to a loop
# end, as the file's tags say), beat-length loops, positions, and the length at a mix rate unequal
# to the file's. Each against the codec's own decode of the same file where the resampler passes
# frames through; for both formats.
extends "res://test_case.gd"

const FILES := {"opus": "opus_stereo.opus", "flac": "flac_stereo.flac"}


func format_rows() -> Array:
	return FILES.keys().map(func(f): return {name = f, file = FILES[f]})


# The position a playback reports after the resampler gave frames up to seconds: its decoder runs
# up to a block ahead, less the resampler's delay.
func check_ahead(got: float, seconds: float, rate: int, what: String) -> void:
	var low := seconds - float(RESAMPLER_DELAY) / rate
	var high := seconds + float(RESAMPLER_AHEAD) / rate
	if not (got >= low - 1e-9 and got <= high + 1e-9):
		fail("%s: expected %s to %s, got %s" % [what, low, high, got])


func load_fresh(name: String) -> AudioStream:
	return ResourceLoader.load(fixture_path(name), "", ResourceLoader.CACHE_MODE_IGNORE)


# The decoded frames a playback plays through segments of the reference, [from, to) each.
func joined(frames: PackedVector2Array, segments: Array) -> PackedVector2Array:
	var out := PackedVector2Array()
	for segment in segments:
		out.append_array(frames.slice(segment[0], segment[1]))
	return out


# Mixes count frames at the stream's own rate and holds them against these decoded frames, which
# the resampler delays by RESAMPLER_DELAY.
func check_played(playback: AudioStreamPlayback, rate: int, decoded: PackedVector2Array, count: int, tolerance: float, what: String) -> void:
	var got := mix_native(playback, rate, count)
	var want := PackedVector2Array()
	want.resize(RESAMPLER_DELAY)
	want.append_array(decoded)
	want.resize(count)
	check_frames(got, want, tolerance, what)


func cases_start_at() -> Array:
	var rows := []
	for row in format_rows():
		for seconds in [0.25, 0.6]:
			rows.append({name = "%s from %s s" % [row.name, seconds], file = row.file, from = seconds})
	return rows


func test_start_at(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := load_fresh(row.file)
	var reference := reference_frames(row.file)
	var first := int(round(row.from * facts.rate))
	check_played(start(stream, row.from), facts.rate, reference.slice(first), facts.frames - first - 8, tolerance_for(row.file), row.name)


func cases_loops() -> Array:
	var rows := []
	for row in format_rows():
		var rate: int = fixtures[row.file].rate
		var n: int = fixtures[row.file].frames
		var offset := int(0.25 * rate)
		var end := int(0.75 * rate)
		rows.append({name = row.name + " whole", file = row.file, offset = 0.0, end = 0.0, segments = [[0, n], [0, n], [0, n]]})
		rows.append({name = row.name + " from an offset", file = row.file, offset = 0.25, end = 0.0, segments = [[0, n], [offset, n], [offset, n]]})
		rows.append({name = row.name + " to a loop end", file = row.file, offset = 0.25, end = 0.75, segments = [[0, end], [offset, end], [offset, end], [offset, end]]})
		# A loop end at or before the offset loops at the end of the data.
		rows.append({name = row.name + " loop end before the offset", file = row.file, offset = 0.5, end = 0.25, segments = [[0, n], [n / 2, n], [n / 2, n]]})
		# Two beats at 480 bpm end at 0.25 s: a loop end before the beat point, or on it, loops
		# there with no crossfade.
		var tenth := int(0.1 * rate)
		var fifth := int(0.2 * rate)
		var beat := int(0.25 * rate)
		rows.append({name = row.name + " loop end before the beat point", file = row.file, offset = 0.1, end = 0.2, bpm = 480.0,
			segments = [[0, fifth], [tenth, fifth], [tenth, fifth], [tenth, fifth]]})
		rows.append({name = row.name + " loop end on the beat point", file = row.file, offset = 0.1, end = 0.25, bpm = 480.0,
			segments = [[0, beat], [tenth, beat], [tenth, beat], [tenth, beat]]})
	return rows


func test_loops(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := load_fresh(row.file)
	stream.loop = true
	stream.loop_offset = row.offset
	stream.loop_end = row.end
	stream.bpm = row.get("bpm", 0.0)
	stream.beat_count = 2
	var decoded := joined(reference_frames(row.file), row.segments)
	var playback := start(stream)
	# Short of the last pass's end by more than the resampler runs ahead, for the loop count.
	check_played(playback, facts.rate, decoded, decoded.size() - 4 * RESAMPLER_AHEAD, tolerance_for(row.file), row.name)
	check(playback.is_playing(), row.name + ": a looping playback stopped")
	check_eq(playback.get_loop_count(), row.segments.size() - 1, row.name + ": loop count")


# The file's own loop tags, applied by the load, loop it as they say.
func cases_loop_tags() -> Array:
	return [{name = "opus", file = "opus_loop.opus"}, {name = "flac", file = "flac_loop.flac"}]


func test_loop_tags(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := load_fresh(row.file)
	var a: int = facts.loop_start
	var b: int = facts.loop_end
	var decoded := joined(reference_frames(row.file), [[0, b], [a, b], [a, b]])
	check_played(start(stream), facts.rate, decoded, decoded.size() - 8, tolerance_for(row.file), row.name + " tagged loop")


# bpm and beat_count: a looping playback goes back to the offset after beat_count beats; past
# the beat its tail rings out over the next pass, so the position and loop count say where it is.
func cases_beat_loop() -> Array:
	return format_rows()


func test_beat_loop(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := load_fresh(row.file)
	stream.loop = true
	stream.loop_offset = 0.1
	stream.bpm = 240.0 # 0.25 s a beat
	stream.beat_count = 2
	check_eq(stream.get_bpm(), 240.0, row.name + " get_bpm")
	check_eq(stream.get_beat_count(), 2, row.name + " get_beat_count")
	var playback := start(stream)
	var rate: int = facts.rate
	# Up to the beat, the file as it is.
	var reference := reference_frames(row.file)
	check_played(playback, rate, reference, rate / 2 - 256, tolerance_for(row.file), row.name + " up to the loop beat")
	mix_native(playback, rate, rate / 2 + 256)
	# 1 s in: a pass of 0.5 s, one from 0.1 s to the beat at 0.5 s, and 0.1 s of a third.
	check_eq(playback.get_loop_count(), 2, row.name + " loop count after 1 s")
	check_ahead(playback.get_playback_position(), 0.2, rate, row.name + " position after 1 s")


func cases_position() -> Array:
	return format_rows()


func test_position(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := load_fresh(row.file)
	var playback := start(stream, 0.2)
	# The start fills the resampler's first block, as with the engine's own Ogg Vorbis.
	var vorbis := start(vorbis_stream(), 0.2)
	check_near(vorbis.get_playback_position(), 0.2 + float(RESAMPLER_AHEAD) / 48000, 1e-6, "Ogg Vorbis position at the start")
	check_near(playback.get_playback_position(), 0.2 + float(RESAMPLER_AHEAD) / facts.rate, 1e-6, row.name + " position at the start")
	mix_native(playback, facts.rate, facts.rate / 4)
	check_ahead(playback.get_playback_position(), 0.45, facts.rate, row.name + " position after 0.25 s")
	playback.seek(0.7)
	# A sample's rounding: 0.7 s is no whole number of samples in binary.
	check_near(playback.get_playback_position(), 0.7, 1.0 / facts.rate, row.name + " position after a seek")
	playback.seek(-1.0)
	check_near(playback.get_playback_position(), 0.0, 1e-6, row.name + " position after a seek before the start")
	playback.stop()
	check(not playback.is_playing(), row.name + " plays after stop()")


# At a mix rate unequal to the file's the engine resamples: as long as the file, and it ends.
func cases_length_at_mix_rate() -> Array:
	return format_rows()


func test_length_at_mix_rate(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := load_fresh(row.file)
	var playback := start(stream)
	var mix_rate := int(AudioServer.get_mix_rate())
	var got := playback.mix_audio(1.0, mix_rate * 2)
	var want := int(facts.frames * float(mix_rate) / facts.rate)
	check(absi(got.size() - want) <= RESAMPLER_END_SHORT + 2, "%s at %d Hz: %d frames, want %d" % [row.name, mix_rate, got.size(), want])
	check(not playback.is_playing(), row.name + " plays after its end")
	# Not silent, and within full scale.
	var peak := 0.0
	for frame in got:
		peak = maxf(peak, maxf(absf(frame.x), absf(frame.y)))
	check(peak > 0.1 and peak <= 1.0, "%s at %d Hz: peak %s" % [row.name, mix_rate, peak])


# A seek while playing: once the resampler has given the rest of the blocks it already asked for,
# the frames from the seek's sample on.
func cases_seek() -> Array:
	var rows := []
	for row in format_rows():
		for seconds in [0.1, 0.55, 0.3]:
			rows.append({name = "%s to %s s" % [row.name, seconds], file = row.file, to = seconds})
	return rows


func test_seek(row: Dictionary) -> void:
	var facts: Dictionary = fixtures[row.file]
	var stream := load_fresh(row.file)
	var playback := start(stream, 0.4)
	var before := 1000
	mix_native(playback, facts.rate, before)
	playback.seek(row.to)
	var got := mix_native(playback, facts.rate, 2048)
	# The start asked for one block, each block given asked for the next.
	var held: int = (before / RESAMPLER_AHEAD + 1) * RESAMPLER_AHEAD - (before - RESAMPLER_DELAY)
	var reference := reference_frames(row.file)
	var first := int(round(0.4 * facts.rate))
	var want := reference.slice(first + before - RESAMPLER_DELAY, first + before - RESAMPLER_DELAY + held)
	want.append_array(reference.slice(int(row.to * facts.rate), int(row.to * facts.rate) + 2048 - held))
	check_frames(got, want, tolerance_for(row.file), row.name + ": the held frames, then from the seek on")
