# Each file decodes as the codec itself decodes it, frame for frame: FLAC bit for bit, Ogg Opus
# within float rounding. Mixed at the file's own rate, the engine's resampler passes frames through.
extends "res://test_case.gd"


func cases_decodes_as_the_codec() -> Array:
	return (fixture_names("opus") + fixture_names("flac")).map(func(n): return {name = n})


func test_decodes_as_the_codec(row: Dictionary) -> void:
	var name: String = row.name
	var facts: Dictionary = fixtures[name]
	var stream: AudioStream = load(fixture_path(name))
	if not check(stream != null, "load(%s) gives a stream" % name):
		return
	check_eq(stream.get_class(), "AudioStreamOggOpus" if facts.format == "opus" else "AudioStreamFLAC", name + "'s class")
	check_near(stream.get_length(), float(facts.frames) / facts.rate, 1e-9, name + "'s length")
	check_eq(stream.get_channel_count(), facts.channels, name + "'s channels")
	if facts.format == "flac":
		check_eq(stream.get_sample_rate(), facts.rate, name + "'s sample rate")
		check_eq(stream.get_bits_per_sample(), facts.bits, name + "'s bits per sample")
	stream.loop = false
	var playback := start(stream)
	var got := mix_native(playback, facts.rate, facts.frames + 4096)
	check_through_resampler(got, reference_frames(name), tolerance_for(name), name + " against the codec's decode")
	check(not playback.is_playing(), name + " still plays after its end")
