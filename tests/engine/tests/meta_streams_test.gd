# The engine's own meta-streams playing the addon's streams, mixed as the engine mixes them: what
# each gives is what the addon's stream gives played alone (the sum, for AudioStreamSynchronized),
# and AudioStreamInteractive switches clips at the frame it switches the engine's Ogg Vorbis.
extends "res://test_case.gd"

const FILES := {"opus": "opus_stereo.opus", "flac": "flac_stereo.flac"}


func cases_meta_stream() -> Array:
	var rows := []
	for format in FILES:
		for kind in ["playlist", "synchronized", "randomizer", "polyphonic"]:
			rows.append({name = "%s %s" % [kind, format], kind = kind, file = FILES[format]})
	return rows


func fresh(name: String) -> AudioStream:
	var stream: AudioStream = ResourceLoader.load(fixture_path(name), "", ResourceLoader.CACHE_MODE_IGNORE)
	stream.loop = false
	return stream


func alone(stream: AudioStream, frames: int) -> PackedVector2Array:
	return start(stream).mix_audio(1.0, frames)


func sum(a: PackedVector2Array, b: PackedVector2Array) -> PackedVector2Array:
	var out := PackedVector2Array()
	out.resize(maxi(a.size(), b.size()))
	for i in out.size():
		out[i] = (a[i] if i < a.size() else Vector2()) + (b[i] if i < b.size() else Vector2())
	return out


func test_meta_stream(row: Dictionary) -> void:
	var stream := fresh(row.file)
	var frames := int(AudioServer.get_mix_rate() * 0.5)
	var want := alone(stream, frames)
	var meta: AudioStream
	match row.kind:
		"playlist":
			var playlist := AudioStreamPlaylist.new()
			playlist.fade_time = 0.0
			playlist.loop = false
			playlist.stream_count = 1
			playlist.set_list_stream(0, stream)
			meta = playlist
		"synchronized":
			var synchronized := AudioStreamSynchronized.new()
			synchronized.stream_count = 2
			synchronized.set_sync_stream(0, stream)
			synchronized.set_sync_stream(1, vorbis_stream())
			want = sum(want, alone(vorbis_stream(), frames))
			meta = synchronized
		"randomizer":
			var randomizer := AudioStreamRandomizer.new()
			randomizer.add_stream(0, stream)
			randomizer.random_pitch = 1.0
			randomizer.random_volume_offset_db = 0.0
			meta = randomizer
		"polyphonic":
			meta = AudioStreamPolyphonic.new()
	var playback := start(meta)
	if row.kind == "polyphonic":
		check(playback.play_stream(stream) != AudioStreamPlaybackPolyphonic.INVALID_ID, "play_stream")
	var got := playback.mix_audio(1.0, frames)
	check_frames(got, want, 1e-6, row.name + " against the stream alone")


# The frames a playlist of the stream twice plays: the same as for the engine's Ogg Vorbis of the
# same length and rate.
func cases_playlist_switch() -> Array:
	return FILES.keys().map(func(f): return {name = f, file = FILES[f]})


func playlist_frames(stream: AudioStream, other: AudioStream) -> int:
	var playlist := AudioStreamPlaylist.new()
	playlist.fade_time = 0.0
	playlist.loop = false
	playlist.stream_count = 2
	playlist.set_list_stream(0, stream)
	playlist.set_list_stream(1, other)
	var playback := start(playlist)
	var total := 0
	while playback.is_playing() and total < AudioServer.get_mix_rate() * 4:
		var block := playback.mix_audio(1.0, 128)
		total += block.size()
		if block.size() < 128:
			break
	return total


func test_playlist_switch(row: Dictionary) -> void:
	var got := playlist_frames(fresh(row.file), fresh(row.file))
	var want := playlist_frames(vorbis_stream(row.file), vorbis_stream(row.file))
	check_eq(got, want, row.name + ": frames a playlist of two plays, as two Ogg Vorbis streams of the same length")


# AudioStreamInteractive switching at the next bar: the block in which the clip changes, as for
# the engine's own Ogg Vorbis of the same rate and tempo (it reckons the bar from the clip's
# position, which runs ahead by a resampler block of the file's rate).
func cases_interactive_switch() -> Array:
	return FILES.keys().map(func(f): return {name = f, file = FILES[f]})


func switch_block(first: AudioStream, second: AudioStream) -> int:
	for stream in [first, second]:
		stream.bpm = 480.0 # a bar of four beats is half a second
		stream.beat_count = 8
		stream.bar_beats = 4
	var interactive := AudioStreamInteractive.new()
	interactive.clip_count = 2
	interactive.set_clip_stream(0, first)
	interactive.set_clip_stream(1, second)
	interactive.initial_clip = 0
	interactive.add_transition(0, 1, AudioStreamInteractive.TRANSITION_FROM_TIME_NEXT_BAR, AudioStreamInteractive.TRANSITION_TO_TIME_START,
		AudioStreamInteractive.FADE_DISABLED, 1.0)
	var playback: AudioStreamPlaybackInteractive = start(interactive)
	for block in 400:
		if block == 40:
			playback.switch_to_clip(1)
		playback.mix_audio(1.0, 128)
		if playback.get_current_clip_index() == 1:
			return block
	return -1


func test_interactive_switch(row: Dictionary) -> void:
	var want := switch_block(vorbis_stream(row.file), vorbis_stream(row.file))
	check(want > 40, "Ogg Vorbis switches at the next bar (block %d)" % want)
	check_eq(switch_block(fresh(row.file), fresh(row.file)), want, row.name + ": the block an interactive stream switches clips in, as for Ogg Vorbis")
