@tool
extends EditorInspectorPlugin
# The inspector's preview of AudioStreamOggOpus and AudioStreamFLAC: the waveform, play and seek,
# the loop points as markers to drag, the beat grid, and a button to hear the loop's seam.
# Built into the addon's editor library (src/editor/stream_preview.h), never shipped as a file.

const STREAM_CLASSES: Array[String] = ["AudioStreamOggOpus", "AudioStreamFLAC"]
# Streams whose peaks stay computed; each holds 256 KiB at most.
const CACHE_LIMIT := 8

var waveforms := {}
var waveform_keys: Array[String] = []


func _can_handle(object: Object) -> bool:
	return object != null and object.get_class() in STREAM_CLASSES


func _parse_begin(object: Object) -> void:
	var preview := StreamPreview.new()
	preview.plugin = self
	preview.stream = object
	add_custom_control(preview)


# The peaks of a stream, computed once and kept while the stream and its length stay; a
# computation that was cancelled (its preview closed first) starts again.
func waveform_of(stream: AudioStream) -> RefCounted:
	var key := "%d:%s" % [stream.get_instance_id(), stream.get_length()]
	var waveform: RefCounted = waveforms.get(key)
	if waveform != null and not waveform.is_cancelled():
		return waveform
	waveform = ClassDB.instantiate("CorvaneWaveform")
	if not waveform.start(stream):
		return null
	waveforms[key] = waveform
	waveform_keys.erase(key)
	waveform_keys.push_back(key)
	while waveform_keys.size() > CACHE_LIMIT:
		var old: String = waveform_keys.pop_front()
		waveforms[old].cancel()
		waveforms.erase(old)
	return waveform


class StreamPreview extends VBoxContainer:
	# Hear the seam plays this long before the loop's end.
	const SEAM_LEAD := 2.0
	const GRAB_DISTANCE := 6.0
	const OFFSET_COLOR := Color(0.35, 0.9, 0.45)
	const END_COLOR := Color(1.0, 0.4, 0.35)
	const TAG_COLOR := Color(1.0, 0.85, 0.3)

	var plugin: EditorInspectorPlugin
	var stream: AudioStream
	var waveform: RefCounted
	var player: AudioStreamPlayer
	var view: Control
	var play_button: Button
	var stop_button: Button
	var seam_button: Button
	var tags_button: Button
	var time_label: Label
	var ui_scale := 1.0
	# Where play starts while the player is stopped.
	var start_time := 0.0
	# "", "seek", or the property of the marker being dragged, with its value so far.
	var drag := ""
	var drag_value := 0.0
	# The loop the file's tags name; x < 0 when they name none.
	var tag_loop := Vector2(-1.0, -1.0)
	var columns := PackedByteArray()
	var columns_key := ""
	var last_peaks_redraw := 0

	func _ready() -> void:
		name = "CorvaneStreamPreview"
		ui_scale = EditorInterface.get_editor_scale()
		waveform = plugin.waveform_of(stream)
		tag_loop = read_tag_loop()

		var bar := HBoxContainer.new()
		add_child(bar)
		play_button = add_button(bar, "Play", "Play", "Play or pause from the playhead.", toggle_play)
		stop_button = add_button(bar, "Stop", "Stop", "Stop and go back to the start.", stop)
		seam_button = add_button(bar, "Seam", "Loop", "", hear_seam)
		time_label = Label.new()
		time_label.size_flags_horizontal = Control.SIZE_EXPAND_FILL
		time_label.horizontal_alignment = HORIZONTAL_ALIGNMENT_RIGHT
		bar.add_child(time_label)
		tags_button = Button.new()
		tags_button.name = "TakeTags"
		tags_button.text = "Take the file's loop"
		tags_button.tooltip_text = "Set loop, loop_offset and loop_end to the loop the file's tags (LOOPSTART and the rest) name."
		tags_button.visible = tag_loop.x >= 0.0
		tags_button.pressed.connect(take_tag_loop)
		add_child(tags_button)

		view = Control.new()
		view.name = "Wave"
		view.custom_minimum_size = Vector2(0, 150) * ui_scale
		view.mouse_filter = Control.MOUSE_FILTER_STOP
		view.mouse_default_cursor_shape = Control.CURSOR_IBEAM
		view.draw.connect(draw_view)
		view.gui_input.connect(view_input)
		view.resized.connect(view.queue_redraw)
		add_child(view)

		player = AudioStreamPlayer.new()
		player.finished.connect(_on_finished)
		add_child(player)
		stream.changed.connect(_on_stream_changed)
		update_labels()

	func _exit_tree() -> void:
		if player:
			player.stop()
		if stream.changed.is_connected(_on_stream_changed):
			stream.changed.disconnect(_on_stream_changed)
		# Another resource is shown: its peaks need the thread more.
		if waveform and not waveform.is_done():
			waveform.cancel()

	func add_button(p_bar: HBoxContainer, p_name: String, p_icon: String, p_tooltip: String, p_action: Callable) -> Button:
		var button := Button.new()
		button.name = p_name
		button.flat = true
		button.icon = EditorInterface.get_editor_theme().get_icon(p_icon, "EditorIcons")
		button.tooltip_text = p_tooltip
		button.pressed.connect(p_action)
		p_bar.add_child(button)
		return button

	# While the peaks come in, ten redraws a second show them coming without taking the editor's frames.
	func _process(_delta: float) -> void:
		var computing: bool = waveform != null and not waveform.is_done() and not waveform.is_cancelled()
		if computing and Time.get_ticks_msec() - last_peaks_redraw >= 100:
			last_peaks_redraw = Time.get_ticks_msec()
			view.queue_redraw()
		elif waveform != null and waveform.is_done() and not columns_key.ends_with(":1"):
			view.queue_redraw()
		if player.playing or drag != "":
			view.queue_redraw()
			update_labels()

	func length() -> float:
		return maxf(stream.get_length(), 0.001)

	func loop_end_time() -> float:
		return stream.loop_end if stream.loop_end > 0.0 else stream.get_length()

	# Where a looping playback goes back: the loop end or the last beat, the earlier.
	func wrap_time() -> float:
		var beat_end: float = stream.beat_count * beat_length()
		return minf(loop_end_time(), beat_end) if beat_end > 0.0 else loop_end_time()

	func seam_start() -> float:
		return maxf(0.0, wrap_time() - SEAM_LEAD)

	func playhead() -> float:
		if player.playing:
			return clampf(player.get_playback_position() + AudioServer.get_time_since_last_mix(), 0.0, length())
		return start_time

	func time_at(p_x: float) -> float:
		return clampf(p_x / maxf(view.size.x, 1.0) * length(), 0.0, length())

	func x_of(p_time: float) -> float:
		return p_time / length() * view.size.x

	func beat_length() -> float:
		return 60.0 / stream.bpm if stream.bpm > 0.0 else 0.0

	# A marker lands on the nearest beat with bpm set; Alt lets it go anywhere.
	func snapped_time(p_time: float, p_free: bool) -> float:
		var beat := beat_length()
		if beat > 0.0 and not p_free:
			p_time = roundf(p_time / beat) * beat
		return clampf(p_time, 0.0, stream.get_length())

	func update_labels() -> void:
		time_label.text = "%s / %s" % [clock(playhead()), clock(stream.get_length())]
		play_button.icon = EditorInterface.get_editor_theme().get_icon("Pause" if player.playing else "Play", "EditorIcons")
		seam_button.tooltip_text = "Hear the seam: play from %s, 2 s before the loop's end (%s), through the wrap to %s." % [clock(seam_start()), clock(wrap_time()), clock(stream.loop_offset)]

	static func clock(p_seconds: float) -> String:
		return "%d:%06.3f" % [floori(p_seconds / 60.0), fmod(p_seconds, 60.0)]

	func toggle_play() -> void:
		if player.playing:
			start_time = playhead()
			player.stop()
		else:
			player.stream = stream
			player.play(start_time)
		update_labels()

	func stop() -> void:
		player.stop()
		start_time = 0.0
		update_labels()
		view.queue_redraw()

	func seek(p_time: float) -> void:
		start_time = p_time
		if player.playing:
			player.seek(p_time)
		update_labels()

	# Through the wrap even with the loop off: a copy of the stream that loops.
	func hear_seam() -> void:
		var looped := stream
		if not stream.loop:
			looped = stream.duplicate()
			looped.loop = true
		player.stream = looped
		player.play(seam_start())
		update_labels()

	func _on_finished() -> void:
		start_time = 0.0
		update_labels()
		view.queue_redraw()

	func _on_stream_changed() -> void:
		tag_loop = read_tag_loop()
		tags_button.visible = tag_loop.x >= 0.0
		columns_key = ""
		update_labels()
		view.queue_redraw()

	func read_tag_loop() -> Vector2:
		var probe: AudioStream = ClassDB.instantiate(stream.get_class())
		probe.data = stream.data
		if probe.apply_loop_tags():
			return Vector2(probe.loop_offset, probe.loop_end if probe.loop_end > 0.0 else probe.get_length())
		return Vector2(-1.0, -1.0)

	func take_tag_loop() -> void:
		if tag_loop.x >= 0.0:
			set_values({"loop": true, "loop_offset": tag_loop.x, "loop_end": tag_loop.y})

	func is_imported() -> bool:
		return stream.resource_path.begins_with("res://") and FileAccess.file_exists(stream.resource_path + ".import")

	# An imported file takes the values in its import settings and is imported again, as the
	# Import dock does, so that the game gets them; any other stream through the editor's undo.
	func set_values(p_values: Dictionary) -> void:
		if is_imported():
			var import_path := stream.resource_path + ".import"
			var config := ConfigFile.new()
			if config.load(import_path) != OK:
				return
			for key in p_values:
				config.set_value("params", key, p_values[key])
			if config.save(import_path) != OK:
				return
			EditorInterface.get_resource_filesystem().reimport_files(PackedStringArray([stream.resource_path]))
			return
		var undo_redo := EditorInterface.get_editor_undo_redo()
		undo_redo.create_action("Set Loop Points", UndoRedo.MERGE_DISABLE, stream)
		for key in p_values:
			undo_redo.add_do_property(stream, key, p_values[key])
			undo_redo.add_undo_property(stream, key, stream.get(key))
		undo_redo.commit_action()

	func marker_at(p_x: float) -> String:
		if absf(p_x - x_of(loop_end_time())) <= GRAB_DISTANCE * ui_scale:
			return "loop_end"
		if absf(p_x - x_of(stream.loop_offset)) <= GRAB_DISTANCE * ui_scale:
			return "loop_offset"
		return ""

	func view_input(p_event: InputEvent) -> void:
		var button := p_event as InputEventMouseButton
		if button and button.button_index == MOUSE_BUTTON_LEFT:
			if button.pressed:
				drag = marker_at(button.position.x)
				if drag == "":
					drag = "seek"
					seek(time_at(button.position.x))
				else:
					drag_value = snapped_time(time_at(button.position.x), button.alt_pressed)
			else:
				if drag == "loop_offset" or drag == "loop_end":
					set_values({drag: drag_value})
				drag = ""
			view.accept_event()
			view.queue_redraw()
			return
		var motion := p_event as InputEventMouseMotion
		if motion:
			if drag == "seek":
				seek(time_at(motion.position.x))
			elif drag != "":
				drag_value = snapped_time(time_at(motion.position.x), motion.alt_pressed)
			else:
				view.mouse_default_cursor_shape = Control.CURSOR_HSIZE if marker_at(motion.position.x) != "" else Control.CURSOR_IBEAM
			if drag != "":
				view.accept_event()
				view.queue_redraw()

	func draw_view() -> void:
		var area := view.size
		var font := view.get_theme_font("font", "Label")
		var font_size := view.get_theme_font_size("font_size", "Label") - 2
		var ruler := float(font_size) + 6.0 * ui_scale
		var top := ruler
		var height := area.y - ruler
		view.draw_rect(Rect2(Vector2.ZERO, area), Color(0.08, 0.09, 0.11))
		view.draw_rect(Rect2(0, 0, area.x, ruler), Color(0.14, 0.15, 0.18))

		# The peaks so far; the key tells when the done part or the width changed.
		var width := int(area.x)
		var progress: float = waveform.get_progress() if waveform else 1.0
		var key := "%d:%s:%d" % [width, progress, 1 if progress >= 1.0 else 0]
		if key != columns_key and waveform:
			columns = waveform.get_columns(width, 0.0, stream.get_length())
			columns_key = key
		var lines := PackedVector2Array()
		var half := height / 4.0
		for c in columns.size() >> 2:
			for side in 2:
				var low := columns.decode_s8(c * 4 + side * 2)
				var high := columns.decode_s8(c * 4 + side * 2 + 1)
				if high < low:
					continue
				var middle := top + half * (1 + side * 2)
				lines.push_back(Vector2(c + 0.5, middle - high / 127.0 * half))
				lines.push_back(Vector2(c + 0.5, middle - low / 127.0 * half + 1.0))
		if not lines.is_empty():
			view.draw_multiline(lines, Color(0.45, 0.7, 1.0))
		view.draw_line(Vector2(0, top + height / 2.0), Vector2(area.x, top + height / 2.0), Color(1, 1, 1, 0.1))

		# The beat and bar grid, and the audio past the last beat dimmed, as the engine's dialog.
		var beat := beat_length()
		if beat > 0.0:
			var bar_beats: int = maxi(stream.bar_beats, 1)
			var step := 1
			while x_of(beat * step) < 4.0 * ui_scale:
				step *= 2
			var n := 0
			while n * beat <= stream.get_length():
				var beat_x := x_of(n * beat)
				var bar := n % bar_beats == 0
				view.draw_line(Vector2(beat_x, top), Vector2(beat_x, area.y), Color(1, 1, 1, 0.55 if bar else 0.22))
				if bar and x_of(bar_beats * beat) > 24.0 * ui_scale:
					view.draw_string(font, Vector2(beat_x + 2, top + font_size), str(floori(float(n) / bar_beats) + 1), HORIZONTAL_ALIGNMENT_LEFT, -1, font_size, Color(1, 1, 1, 0.4))
				n += step
			if stream.beat_count > 0:
				var last_x := x_of(stream.beat_count * beat)
				if last_x < area.x:
					view.draw_rect(Rect2(last_x, top, area.x - last_x, height), Color(0, 0, 0, 0.55))

		# The time ruler.
		var tick := 0.1
		for candidate in [0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0]:
			tick = candidate
			if x_of(candidate) >= 70.0 * ui_scale:
				break
		var t := 0.0
		while t <= stream.get_length():
			var tick_x := x_of(t)
			view.draw_line(Vector2(tick_x, ruler - 4 * ui_scale), Vector2(tick_x, ruler), Color(1, 1, 1, 0.6))
			view.draw_string(font, Vector2(tick_x + 2, font_size + 1), ("%.2f" % t).trim_suffix("0").trim_suffix("0").trim_suffix(".") + " s", HORIZONTAL_ALIGNMENT_LEFT, -1, font_size, Color(1, 1, 1, 0.6))
			t += tick

		# The file's own loop, then the stream's, dragged or not.
		if tag_loop.x >= 0.0:
			for value in [tag_loop.x, tag_loop.y]:
				view.draw_dashed_line(Vector2(x_of(value), top), Vector2(x_of(value), area.y), TAG_COLOR, 2.0 * ui_scale, 5.0 * ui_scale)
			view.draw_string(font, Vector2(x_of(tag_loop.x) + 3, area.y - 3), "tags", HORIZONTAL_ALIGNMENT_LEFT, -1, font_size, TAG_COLOR)
		var alpha := 1.0 if stream.loop else 0.45
		draw_marker(drag_value if drag == "loop_offset" else stream.loop_offset, OFFSET_COLOR, alpha, "offset", top, font, font_size)
		draw_marker(drag_value if drag == "loop_end" else loop_end_time(), END_COLOR, alpha, "end", top, font, font_size)

		var head_x := x_of(playhead())
		view.draw_line(Vector2(head_x, 0), Vector2(head_x, area.y), Color(1, 1, 1, 0.9), 2.0 * ui_scale)

	func draw_marker(p_time: float, p_color: Color, p_alpha: float, p_label: String, p_top: float, p_font: Font, p_font_size: int) -> void:
		var color := Color(p_color, p_alpha)
		var x := clampf(x_of(p_time), 1.0, view.size.x - 1.0)
		view.draw_line(Vector2(x, p_top), Vector2(x, view.size.y), color, 2.0 * ui_scale)
		var handle := PackedVector2Array([Vector2(x - 5 * ui_scale, p_top), Vector2(x + 5 * ui_scale, p_top), Vector2(x, p_top + 7 * ui_scale)])
		view.draw_colored_polygon(handle, color)
		var label_x := x + 4 * ui_scale if x < view.size.x - 40 * ui_scale else x - 4 * ui_scale - p_font.get_string_size(p_label, HORIZONTAL_ALIGNMENT_LEFT, -1, p_font_size).x
		view.draw_string(p_font, Vector2(label_x, p_top + p_font_size + 6 * ui_scale), p_label, HORIZONTAL_ALIGNMENT_LEFT, -1, p_font_size, color)
