@tool
extends EditorPlugin
# Times the preview's peaks of each long file and the editor's frames meanwhile; one BENCH line a
# figure, then quits.


func _enter_tree() -> void:
	run.call_deferred()


func frame_times(p_seconds: float, p_until: Callable) -> PackedFloat64Array:
	var times := PackedFloat64Array()
	var last := Time.get_ticks_usec()
	var end := last + int(p_seconds * 1e6)
	while Time.get_ticks_usec() < end and not p_until.call():
		await get_tree().process_frame
		var now := Time.get_ticks_usec()
		times.push_back((now - last) / 1000.0)
		last = now
	return times


func report(p_what: String, p_times: PackedFloat64Array) -> void:
	var sorted := p_times.duplicate()
	sorted.sort()
	var total := 0.0
	for t in sorted:
		total += t
	print("BENCH %s: %d frames, mean %.1f ms, 95th percentile %.1f ms, max %.1f ms" % [p_what, sorted.size(), total / maxi(sorted.size(), 1), sorted[int(sorted.size() * 0.95)] if sorted.size() > 0 else 0.0, sorted[-1] if sorted.size() > 0 else 0.0])


func run() -> void:
	await get_tree().create_timer(3.0).timeout
	while EditorInterface.get_resource_filesystem().is_scanning():
		await get_tree().process_frame
	report("editor frames, inspector empty", await frame_times(2.0, func(): return false))
	for file in ["long.flac", "long.opus"]:
		var stream: AudioStream = load("res://" + file)
		# The engine's own thumbnail of the stream (EditorResourcePreview mixes it whole on a thread of
		# its own) first, apart, as the inspector asks for it too.
		var thumbnail_done := [false]
		var start := Time.get_ticks_usec()
		EditorInterface.get_resource_previewer().queue_edited_resource_preview(stream, self, "_on_thumbnail", thumbnail_done)
		var thumbnail_times := await frame_times(60.0, func(): return thumbnail_done[0])
		print("BENCH %s: the engine's own thumbnail in %.3f s" % [file, (Time.get_ticks_usec() - start) / 1e6])
		report("editor frames while the engine makes its thumbnail of %s" % file, thumbnail_times)
		start = Time.get_ticks_usec()
		EditorInterface.inspect_object(stream, "", true)
		var preview: Node = null
		while preview == null:
			await get_tree().process_frame
			preview = EditorInterface.get_inspector().find_child("CorvaneStreamPreview", true, false)
		var waveform: RefCounted = preview.waveform
		var times := await frame_times(30.0, func(): return waveform.is_done())
		var took := (Time.get_ticks_usec() - start) / 1e6
		print("BENCH %s (%.0f s, %d bins of %d frames, %d bytes): peaks in %.3f s from the click" % [file, stream.get_length(), waveform.get_bin_count(), waveform.get_frames_per_bin(), waveform.get_bin_count() * 4, took])
		report("editor frames while the peaks of %s come in" % file, times)
		report("editor frames after the peaks of %s, still shown" % file, await frame_times(3.0, func(): return false))
		# The same redraws without the thread: what a redraw of the editor costs its renderer.
		var redraw := func():
			preview.view.queue_redraw()
			return false
		report("editor frames redrawing the preview of %s every frame, peaks done" % file, await frame_times(3.0, redraw))
		# The thread alone, away from the editor's frames: a fresh waveform, waited on.
		var alone: RefCounted = ClassDB.instantiate("CorvaneWaveform")
		start = Time.get_ticks_usec()
		alone.start(stream)
		while not alone.is_done():
			OS.delay_usec(1000)
		print("BENCH %s: peaks alone in %.3f s" % [file, (Time.get_ticks_usec() - start) / 1e6])
		EditorInterface.inspect_object(null)
		await get_tree().process_frame
	get_tree().quit()


func _on_thumbnail(_path: String, _preview: Texture2D, _thumbnail: Texture2D, p_done: Array) -> void:
	p_done[0] = true
