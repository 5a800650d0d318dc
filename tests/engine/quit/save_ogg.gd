# Saves res://sample.ogg as res://sample_ogg.res, so that the engine's own Ogg Vorbis stream is
# loaded by path and cached as the addon's streams are (a template cannot import the .ogg).
extends SceneTree

func _initialize() -> void:
	var stream := AudioStreamOggVorbis.load_from_file("res://sample.ogg")
	if stream == null:
		push_error("save_ogg.gd: res://sample.ogg did not load")
		quit(1)
		return
	var error := ResourceSaver.save(stream, "res://sample_ogg.res")
	if error != OK:
		push_error("save_ogg.gd: saving failed: %s" % error_string(error))
		quit(1)
		return
	print("save_ogg.gd: saved")
	quit()
