# What every test script extends: the checks, which record what was expected and what was got,
# and the fixtures (res://fixtures/, listed in fixtures.json by corvane_engine_fixtures).
extends RefCounted

const OPUS_TOLERANCE := 2e-5
# A FLAC playback sums more than two channels to stereo in float; the reference in double.
const FLAC_MIX_TOLERANCE := 1e-6

var tree: SceneTree
var fixtures: Dictionary
var failures := PackedStringArray()
# Nodes a test added to the tree, freed after it.
var _nodes: Array[Node] = []


func fail(what: String) -> void:
	failures.append(what)


func check(condition: bool, what: String) -> bool:
	if not condition:
		fail(what)
	return condition


func check_eq(got, want, what: String) -> bool:
	# 1 and 1.0 are the same number here, and a StringName the same name as a String.
	if typeof(got) == TYPE_STRING_NAME:
		got = String(got)
	if typeof(want) == TYPE_STRING_NAME:
		want = String(want)
	var same: bool = (typeof(got) == typeof(want) or (typeof(got) in [TYPE_INT, TYPE_FLOAT] and typeof(want) in [TYPE_INT, TYPE_FLOAT])) and got == want
	if not same:
		fail("%s: expected %s, got %s" % [what, var_to_str(want), var_to_str(got)])
	return same


func check_near(got: float, want: float, tolerance: float, what: String) -> bool:
	if not absf(got - want) <= tolerance:
		fail("%s: expected %s within %s, got %s" % [what, want, tolerance, got])
		return false
	return true


# The names of the fixtures of one format ("opus", "flac", "vorbis" or "bad").
func fixture_names(format: String) -> Array:
	var names := []
	for name in fixtures:
		if fixtures[name].format == format:
			names.append(name)
	names.sort()
	return names


func fixture_path(name: String) -> String:
	return "res://fixtures/" + name


# The codec's own decode of a fixture: stereo frames.
func reference_frames(name: String) -> PackedVector2Array:
	var floats := FileAccess.get_file_as_bytes(fixture_path(name) + ".ref").to_float32_array()
	var frames := PackedVector2Array()
	frames.resize(floats.size() / 2)
	for i in frames.size():
		frames[i] = Vector2(floats[2 * i], floats[2 * i + 1])
	return frames


# Frame for frame within tolerance (0: equal): names the first frame that is not, and the largest difference.
func check_frames(got: PackedVector2Array, want: PackedVector2Array, tolerance: float, what: String) -> bool:
	if got.size() != want.size():
		fail("%s: expected %d frames, got %d" % [what, want.size(), got.size()])
		return false
	var first_bad := -1
	var largest := 0.0
	for i in got.size():
		var difference := maxf(absf(got[i].x - want[i].x), absf(got[i].y - want[i].y))
		if not difference <= tolerance and first_bad < 0:
			first_bad = i
		largest = maxf(largest, difference)
	if first_bad >= 0:
		fail("%s: frame %d expected %s within %s, got %s; largest difference %s" % [what, first_bad, want[first_bad], tolerance, got[first_bad], largest])
		return false
	return true


func tolerance_for(name: String) -> float:
	if fixtures[name].format == "opus":
		return OPUS_TOLERANCE
	return FLAC_MIX_TOLERANCE if fixtures[name].channels > 2 else 0.0


# The engine's own Ogg Vorbis: a game has no loader for a raw .ogg file, only for imported ones.
# At 48000 Hz, or at the rate of a fixture.
func vorbis_stream(like := "") -> AudioStreamOggVorbis:
	var name := "vorbis_44100.ogg" if like != "" and fixtures[like].rate == 44100 else "vorbis_stereo.ogg"
	return AudioStreamOggVorbis.load_from_file(fixture_path(name))


# A playback of the stream started at from_seconds.
func start(stream: AudioStream, from_seconds := 0.0) -> AudioStreamPlayback:
	var playback := stream.instantiate_playback()
	playback.start(from_seconds)
	return playback


# Mixes at the stream's own rate, whatever the mix rate: the engine's resampler then passes frames
# through, RESAMPLER_DELAY frames late (its cubic history, AudioStreamPlaybackResampled::mix in
# servers/audio/audio_stream.cpp).
func mix_native(playback: AudioStreamPlayback, rate: int, frames: int) -> PackedVector2Array:
	return playback.mix_audio(float(AudioServer.get_mix_rate()) / rate, frames)


const RESAMPLER_DELAY := 2
# The frames the resampler asks for at a time (INTERNAL_BUFFER_LEN): a playback's own position runs
# up to that far ahead of what the resampler gave.
const RESAMPLER_AHEAD := 128
# Up to this many frames before the decoded frames run out the resampler ends a playback: it holds
# the buffer index, which counts the 4 history frames, against the count of frames mixed, unless the
# data ended on one of its 128-frame blocks.
const RESAMPLER_END_SHORT := 4


# Mixed to the end at the stream's own rate against what the codec decoded: the resampler's delay
# and its early end aside, frame for frame.
func check_through_resampler(got: PackedVector2Array, decoded: PackedVector2Array, tolerance: float, what: String) -> bool:
	if got.size() < decoded.size() - RESAMPLER_END_SHORT or got.size() > decoded.size():
		fail("%s: expected %d to %d frames, got %d" % [what, decoded.size() - RESAMPLER_END_SHORT, decoded.size(), got.size()])
		return false
	var want := PackedVector2Array()
	want.resize(RESAMPLER_DELAY)
	want.append_array(decoded)
	want.resize(got.size())
	return check_frames(got, want, tolerance, what)


func slice(frames: PackedVector2Array, from: int, count: int) -> PackedVector2Array:
	return frames.slice(from, from + count)


# A threaded load's status once it has left THREAD_LOAD_IN_PROGRESS, waiting at most that many
# seconds: by the clock, since a loaded machine makes frames as slow as the load itself.
func threaded_load_status(path: String, seconds := 30.0) -> int:
	var status := ResourceLoader.load_threaded_get_status(path)
	var deadline := Time.get_ticks_msec() + int(seconds * 1000.0)
	while status == ResourceLoader.THREAD_LOAD_IN_PROGRESS and Time.get_ticks_msec() < deadline:
		await tree.process_frame
		status = ResourceLoader.load_threaded_get_status(path)
	return status


func add_node(node: Node) -> Node:
	tree.root.add_child(node)
	_nodes.append(node)
	return node


func cleanup() -> void:
	for node in _nodes:
		node.queue_free()
	_nodes.clear()
