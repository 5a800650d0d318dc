# AudioStreamPlayer playing on the audio thread (the Dummy driver mixes in real time): the position
# moves on, a stream that does not loop ends with finished, one that loops plays on, and the
# player's parameters/looping overrides the stream's loop. The engine's own Ogg Vorbis alongside.
extends "res://test_case.gd"


# A fresh stream of each kind, about half a second to a second long; the addon's in both load modes.
func streams() -> Dictionary:
	var kinds := {vorbis = vorbis_stream()}
	for format in ["opus", "flac"]:
		var name: String = {"opus": "opus_mono.opus", "flac": "flac_mono24.flac"}[format]
		kinds[format] = ResourceLoader.load(fixture_path(name), "", ResourceLoader.CACHE_MODE_IGNORE)
		kinds[format + " decompressed"] = ResourceLoader.load(fixture_path(name), "", ResourceLoader.CACHE_MODE_IGNORE)
		kinds[format + " decompressed"].load_mode = 1
	return kinds


# One player a stream, started at once; finished counted by name.
func play_all(kinds: Dictionary, finished: Dictionary, looping_parameter = null) -> Dictionary:
	var players := {}
	for kind in kinds:
		var player := AudioStreamPlayer.new()
		player.stream = kinds[kind]
		add_node(player)
		if looping_parameter != null:
			player.set("parameters/looping", looping_parameter)
		finished[kind] = 0
		player.finished.connect(func(): finished[kind] += 1)
		player.play()
		players[kind] = player
	return players


func wait(seconds: float) -> void:
	await tree.create_timer(seconds).timeout


# Until the condition holds, or a generous while. The Dummy driver's thread sleeps a buffer's time
# between mixes and never catches up on the time it lost: on a loaded machine the audio falls
# behind the clock, and for a tenth of a second or more nothing mixes at all.
func wait_until(condition: Callable, seconds := 20.0) -> void:
	var deadline := Time.get_ticks_msec() + int(seconds * 1000.0)
	while not condition.call() and Time.get_ticks_msec() < deadline:
		await wait(0.05)


# Until every player that should finish has: at least the stream's length.
func wait_for_finished(finished: Dictionary, least: float) -> void:
	await wait(least)
	await wait_until(func(): return finished.values().all(func(count): return count > 0))


func test_plays_to_the_end() -> void:
	var finished := {}
	var kinds := streams()
	for kind in kinds:
		kinds[kind].loop = false
	var players := play_all(kinds, finished)
	await wait(0.2)
	var positions := {}
	for kind in players:
		check(players[kind].playing, kind + " plays 0.2 s in")
	await wait_until(func(): return players.values().all(func(player): return player.get_playback_position() > 0.0))
	for kind in players:
		positions[kind] = players[kind].get_playback_position()
		check(positions[kind] > 0.0, "%s's position moves (%s)" % [kind, positions[kind]])
	await wait(0.1)
	await wait_until(func(): return players.keys().all(func(kind): return players[kind].get_playback_position() > positions[kind]))
	for kind in players:
		check(players[kind].get_playback_position() > positions[kind], "%s's position moves on (%s, then %s)" % [kind, positions[kind], players[kind].get_playback_position()])
		check(players[kind].get_stream_playback().get_class() == kinds[kind].instantiate_playback().get_class(), kind + "'s playback class")
	await wait_for_finished(finished, kinds.vorbis.get_length())
	for kind in players:
		check_eq(finished[kind], 1, kind + ": finished emitted")
		check(not players[kind].playing, kind + " still plays after its end")


func test_a_looping_stream_plays_on() -> void:
	var finished := {}
	var kinds := streams()
	for kind in kinds:
		kinds[kind].loop = true
	var players := play_all(kinds, finished)
	await wait(kinds.vorbis.get_length() + 0.5)
	await wait_until(func(): return players.values().all(func(player): return player.get_stream_playback().get_loop_count() >= 1))
	for kind in players:
		check(players[kind].playing, kind + " stopped although it loops")
		check_eq(finished[kind], 0, kind + ": finished emitted by a looping stream")
		check(players[kind].get_stream_playback().get_loop_count() >= 1, kind + " has not looped")


func cases_looping_parameter() -> Array:
	return [{name = "on over a stream that does not loop", loop = false, parameter = true},
		{name = "off over a looping stream", loop = true, parameter = false}]


func test_looping_parameter(row: Dictionary) -> void:
	var finished := {}
	var kinds := streams()
	for kind in kinds:
		kinds[kind].loop = row.loop
	var players := play_all(kinds, finished, row.parameter)
	if row.parameter:
		await wait(kinds.vorbis.get_length() + 0.5)
	else:
		await wait_for_finished(finished, kinds.vorbis.get_length())
	for kind in players:
		check_eq(players[kind].get("parameters/looping"), row.parameter, kind + "'s parameters/looping")
		check_eq(players[kind].playing, row.parameter, kind + " playing")
		check_eq(finished[kind], 0 if row.parameter else 1, kind + ": finished emitted")


# What a player plays is what the codec decoded: the Master bus captured while an Ogg Opus file
# at the mix rate plays, or a FLAC file at its own, from its first sound on.
func test_what_the_player_plays() -> void:
	var name := "opus_stereo.opus" if AudioServer.get_mix_rate() == 48000 else "flac_stereo.flac"
	var capture := AudioEffectCapture.new()
	capture.buffer_length = 2.0
	AudioServer.add_bus_effect(0, capture)
	var stream: AudioStream = ResourceLoader.load(fixture_path(name), "", ResourceLoader.CACHE_MODE_IGNORE)
	stream.loop = false
	var player := AudioStreamPlayer.new()
	player.stream = stream
	add_node(player)
	capture.clear_buffer()
	player.play()
	await wait(0.6)
	await wait_until(func(): return capture.get_frames_available() >= 0.6 * AudioServer.get_mix_rate())
	var got := capture.get_buffer(capture.get_frames_available())
	AudioServer.remove_bus_effect(0, AudioServer.get_bus_effect_count(0) - 1)
	var first := 0
	while first < got.size() and got[first] == Vector2():
		first += 1
	var reference := reference_frames(name)
	var count := mini(got.size() - first, 12000)
	if not check(count > 4800, "%s: %d frames of sound captured in 0.6 s" % [name, count]):
		return
	# The reference's first frame is not silent in either file.
	check_frames(got.slice(first, first + count), reference.slice(0, count), tolerance_for(name), name + " as the player played it")
