@tool
extends EditorPlugin
# Drives the inspector's preview in a running editor as a user does, one PASS or FAIL line a check,
# then CHECKS DONE, and quits.

var undo_redo: EditorUndoRedoManager


func _enter_tree() -> void:
	run.call_deferred()


func check(p_ok: bool, p_what: String) -> void:
	print(("PASS: " if p_ok else "FAIL: ") + p_what)


func frames(p_count: int) -> void:
	for i in p_count:
		await get_tree().process_frame


func seconds(p_seconds: float) -> void:
	await get_tree().create_timer(p_seconds).timeout


# The preview the inspector shows for p_object, or null when it shows none.
func show(p_object: Object) -> Node:
	EditorInterface.inspect_object(p_object, "", true)
	await frames(4)
	return EditorInterface.get_inspector().find_child("CorvaneStreamPreview", true, false)


func run() -> void:
	undo_redo = EditorInterface.get_editor_undo_redo()
	await frames(10)
	while EditorInterface.get_resource_filesystem().is_scanning():
		await frames(1)
	await test_appears()
	await test_peaks()
	await test_play()
	await test_drag_on_a_tres()
	await test_seam()
	await test_tag_loop()
	await test_drag_on_an_imported_file()
	await screenshot()
	EditorInterface.inspect_object(null)
	await frames(4)
	print("CHECKS DONE")
	get_tree().quit()


func test_appears() -> void:
	var raw_flac := AudioStreamFLAC.load_from_file(ProjectSettings.globalize_path("res://flac_stereo.flac"))
	var raw_opus := AudioStreamOggOpus.load_from_file(ProjectSettings.globalize_path("res://opus_stereo.opus"))
	var cases := {
		"imported AudioStreamOggOpus": load("res://opus_stereo.opus"),
		"imported AudioStreamFLAC": load("res://flac_stereo.flac"),
		"raw AudioStreamOggOpus": raw_opus,
		"raw AudioStreamFLAC": raw_flac,
	}
	for what in cases:
		check(await show(cases[what]) != null, "a preview for an " + what)
	var wav := AudioStreamWAV.new()
	wav.data = PackedByteArray([0, 0, 0, 0])
	for other in [wav, AudioStreamGenerator.new(), Resource.new(), Node.new()]:
		check(await show(other) == null, "no preview for a " + other.get_class())
		if other is Node:
			other.free()


# The peaks of each bin against those of the codec's own decode (NAME.ref, float stereo frames).
func test_peaks() -> void:
	for file in ["opus_stereo.opus", "flac_stereo.flac", "flac_mono24.flac"]:
		var preview := await show(load("res://" + file))
		var waveform: RefCounted = preview.waveform
		for i in 200:
			if waveform.is_done():
				break
			await frames(1)
		check(waveform.is_done(), file + ": peaks done")
		var reference := FileAccess.get_file_as_bytes("res://" + file + ".ref").to_float32_array()
		var per_bin: int = waveform.get_frames_per_bin()
		var bins: int = waveform.get_bin_count()
		var rate: float = waveform.get_sample_rate()
		var columns: PackedByteArray = waveform.get_columns(bins, 0.0, bins * per_bin / rate)
		var worst := 0
		for b in bins:
			for side in 2:
				var low := 1.0
				var high := -1.0
				for f in range(b * per_bin, mini((b + 1) * per_bin, reference.size() / 2)):
					low = minf(low, reference[f * 2 + side])
					high = maxf(high, reference[f * 2 + side])
				worst = maxi(worst, absi(columns.decode_s8(b * 4 + side * 2) - roundi(clampf(low, -1, 1) * 127)))
				worst = maxi(worst, absi(columns.decode_s8(b * 4 + side * 2 + 1) - roundi(clampf(high, -1, 1) * 127)))
		check(bins * per_bin >= reference.size() / 2 and bins * per_bin < reference.size() / 2 + per_bin, "%s: %d bins of %d frames cover the %d frames" % [file, bins, per_bin, reference.size() / 2])
		check(bins * 4 <= 1 << 20, file + ": at most 1 MB of peaks")
		check(worst <= 1, "%s: peaks as the codec's decode (worst %d/127)" % [file, worst])


# The editor under Xvfb draws few frames a second: times are taken from the clock, not frames.
func test_play() -> void:
	var preview := await show(load("res://long.flac"))
	preview.play_button.pressed.emit()
	var started := Time.get_ticks_msec()
	var peak := -200.0
	while Time.get_ticks_msec() - started < 1000:
		await frames(1)
		peak = maxf(peak, AudioServer.get_bus_peak_volume_left_db(0, 0))
	var head: float = preview.playhead()
	var elapsed := (Time.get_ticks_msec() - started) / 1000.0
	check(preview.player.playing and absf(head - elapsed) < 0.3, "play moves the playhead (%.3f s after %.3f s)" % [head, elapsed])
	check(peak > -40.0, "the engine's master bus gets the sound (peak %.1f dB)" % peak)
	preview.play_button.pressed.emit()
	var paused_at: float = preview.playhead()
	await seconds(0.2)
	check(not preview.player.playing and preview.playhead() == paused_at, "pause holds the playhead (%.3f s)" % paused_at)
	press_and_drag(preview, preview.x_of(paused_at), preview.x_of(3.0), false)
	await frames(2)
	check(absf(preview.playhead() - 3.0) < 0.01, "a drag on the waveform seeks (%.3f s)" % preview.playhead())
	preview.play_button.pressed.emit()
	await frames(2)
	check(preview.player.playing and preview.player.get_playback_position() >= 3.0, "play goes on from there (%.3f s)" % preview.player.get_playback_position())
	preview.stop_button.pressed.emit()
	check(not preview.player.playing and preview.playhead() == 0.0, "stop goes back to the start")


# Left button down at p_from, moved to p_to, up there: as the window gets them.
func press_and_drag(p_preview: Node, p_from: float, p_to: float, p_alt: bool) -> void:
	var view: Control = p_preview.view
	var y := view.size.y * 0.6
	var to_window := view.get_global_transform_with_canvas()
	var press := InputEventMouseButton.new()
	press.button_index = MOUSE_BUTTON_LEFT
	press.pressed = true
	press.position = to_window * Vector2(p_from, y)
	press.global_position = press.position
	press.alt_pressed = p_alt
	view.get_viewport().push_input(press)
	for step in 5:
		var motion := InputEventMouseMotion.new()
		motion.button_mask = MOUSE_BUTTON_MASK_LEFT
		motion.position = to_window * Vector2(lerpf(p_from, p_to, (step + 1) / 5.0), y)
		motion.global_position = motion.position
		motion.alt_pressed = p_alt
		view.get_viewport().push_input(motion)
	var release := press.duplicate()
	release.pressed = false
	release.position = to_window * Vector2(p_to, y)
	release.global_position = release.position
	view.get_viewport().push_input(release)


func test_drag_on_a_tres() -> void:
	var stream := AudioStreamFLAC.load_from_file(ProjectSettings.globalize_path("res://long.flac"))
	stream.loop = true
	stream.loop_end = 3.5
	ResourceSaver.save(stream, "res://drag.tres")
	stream = load("res://drag.tres")
	var preview := await show(stream)
	var pixel: float = stream.get_length() / preview.view.size.x
	press_and_drag(preview, preview.x_of(3.5), preview.x_of(2.0), false)
	await frames(2)
	check(absf(stream.loop_end - 2.0) <= 2 * pixel, "a drag of the loop_end marker sets loop_end on a .tres (%.4f s)" % stream.loop_end)
	undo_redo.get_history_undo_redo(undo_redo.get_object_history_id(stream)).undo()
	check(stream.loop_end == 3.5, "undo gives the .tres its loop_end back (%.4f s)" % stream.loop_end)
	# With bpm set the marker lands on a beat: 100 bpm, 0.6 s a beat.
	stream.bpm = 100.0
	press_and_drag(preview, preview.x_of(3.5), preview.x_of(2.1), false)
	await frames(2)
	check(is_equal_approx(stream.loop_end, 2.4), "a drag snaps to the beat with bpm set (%.4f s)" % stream.loop_end)
	press_and_drag(preview, preview.x_of(stream.loop_end), preview.x_of(2.1), true)
	await frames(2)
	check(absf(stream.loop_end - 2.1) <= 2 * pixel, "Alt lets the marker off the beat (%.4f s)" % stream.loop_end)
	undo_redo.get_history_undo_redo(undo_redo.get_object_history_id(stream)).undo()
	undo_redo.get_history_undo_redo(undo_redo.get_object_history_id(stream)).undo()
	check(stream.loop_end == 3.5, "undo twice, back to 3.5 s")


func test_seam() -> void:
	var stream: AudioStream = load("res://drag.tres")
	stream.loop_offset = 0.5
	var preview := await show(stream)
	check(preview.seam_button.tooltip_text.contains("0:01.500"), "hear the seam says it starts at 1.5 s: " + preview.seam_button.tooltip_text)
	preview.seam_button.pressed.emit()
	var started := Time.get_ticks_msec()
	await frames(1)
	var start: float = preview.player.get_playback_position() - (Time.get_ticks_msec() - started) / 1000.0
	check(preview.player.playing and absf(start - 1.5) < 0.2, "hear the seam starts 2 s before the loop's end (%.3f s)" % start)
	# The wrap: from just before the loop's end back to just after its offset.
	var before := 0.0
	var after := -1.0
	while Time.get_ticks_msec() - started < 4000 and after < 0.0:
		await frames(1)
		var now: float = preview.player.get_playback_position()
		if now < before:
			after = now
		else:
			before = now
	check(before > 3.0 and before <= 3.5 and after >= 0.5 and after < 1.0, "and wraps into the loop (from %.3f s to %.3f s)" % [before, after])
	preview.stop_button.pressed.emit()


# The loop the file's tags name (1 s to 3 s), shown and taken with one press.
func test_tag_loop() -> void:
	var stream := AudioStreamOggOpus.load_from_file(ProjectSettings.globalize_path("res://tagged.opus"))
	stream.loop = false
	stream.loop_offset = 0.0
	stream.loop_end = 0.0
	var preview := await show(stream)
	check(preview.tag_loop.is_equal_approx(Vector2(1.0, 3.0)) and preview.tags_button.visible, "the file's own loop shown (%s)" % preview.tag_loop)
	preview.tags_button.pressed.emit()
	check(stream.loop and stream.loop_offset == 1.0 and stream.loop_end == 3.0, "and taken with its button")
	undo_redo.get_history_undo_redo(undo_redo.get_object_history_id(stream)).undo()
	check(not stream.loop and stream.loop_end == 0.0, "undo gives the old loop back")
	var untagged := await show(load("res://long.flac"))
	check(not untagged.tags_button.visible, "no button for a file whose tags name no loop")


func test_drag_on_an_imported_file() -> void:
	var path := "res://opus_stereo.opus"
	var stream: AudioStream = load(path)
	var preview := await show(stream)
	var pixel: float = stream.get_length() / preview.view.size.x
	var reimported := [false]
	var on_reimport := func(_files): reimported[0] = true
	EditorInterface.get_resource_filesystem().resources_reimported.connect(on_reimport)
	press_and_drag(preview, preview.x_of(stream.get_length()) - 1, preview.x_of(0.6), false)
	for i in 300:
		if reimported[0]:
			break
		await frames(1)
	EditorInterface.get_resource_filesystem().resources_reimported.disconnect(on_reimport)
	check(reimported[0], "a drag on an imported file reimports it")
	var config := ConfigFile.new()
	config.load(path + ".import")
	var written: float = config.get_value("params", "loop_end", -1.0)
	check(absf(written - 0.6) <= 2 * pixel, "the .import has the dragged loop_end (%.4f s)" % written)
	var loaded: AudioStream = load(path)
	check(loaded.loop_end == written, "the reimported stream has it (%.4f s)" % loaded.loop_end)
	var fresh: AudioStream = ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE)
	check(fresh.loop_end == written, "and so does the imported resource on disk (%.4f s)" % fresh.loop_end)


# The README's picture: a preview as wide as a widened inspector, with the stream's loop, the
# file's own, and a beat grid whose last beat dims the tail.
func screenshot() -> void:
	if not FileAccess.file_exists("res://screenshot.txt"):
		return
	var stream := AudioStreamOggOpus.load_from_file(ProjectSettings.globalize_path("res://tagged.opus"))
	stream.loop = true
	stream.loop_offset = 1.2
	stream.loop_end = 3.6
	stream.bpm = 100.0
	stream.beat_count = 6
	stream.bar_beats = 2
	var inspected := await show(stream)
	var preview: Control = inspected.get_script().new()
	preview.plugin = inspected.plugin
	preview.stream = stream
	var panel := PanelContainer.new()
	var background := StyleBoxFlat.new()
	background.bg_color = EditorInterface.get_editor_theme().get_color("base_color", "Editor")
	background.set_content_margin_all(6)
	panel.add_theme_stylebox_override("panel", background)
	panel.position = Vector2(80, 80)
	panel.custom_minimum_size = Vector2(720, 0)
	EditorInterface.get_base_control().add_child(panel)
	panel.add_child(preview)
	preview.view.custom_minimum_size.y = 180
	await frames(10)
	var image := get_viewport().get_texture().get_image()
	image.get_region(Rect2i(panel.get_global_rect())).save_png(FileAccess.get_file_as_string("res://screenshot.txt").strip_edges())
	panel.queue_free()
