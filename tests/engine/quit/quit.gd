# Plays a stream through an AudioStreamPlayer and quits the way the case names:
#   godot --headless --path PROJECT --script res://quit.gd -- CASE res://FILE
# stop        stop() and quit() in the same frame
# stop_free   stop(), queue_free() and quit() in the same frame
# stop_frame  stop(), one process frame, quit()
# playing     quit() while the sound plays
# stop_wait   stop(), a second's wait, quit()
# playlist    quit() while an AudioStreamPlaylist of the stream plays (the server holds the
#             playlist's playback, which holds the stream's)
extends SceneTree

func _initialize() -> void:
	_go.call_deferred()

func _go() -> void:
	var args := OS.get_cmdline_user_args()
	if args.size() != 2:
		push_error("quit.gd: expected CASE and FILE, got %s" % [args])
		quit(2)
		return
	var what: String = args[0]
	var stream: AudioStream = load(args[1])
	if stream == null:
		push_error("quit.gd: %s did not load" % args[1])
		quit(2)
		return
	var player := AudioStreamPlayer.new()
	root.add_child(player)
	if what == "playlist":
		var playlist := AudioStreamPlaylist.new()
		playlist.stream_count = 1
		playlist.set_list_stream(0, stream)
		player.stream = playlist
	else:
		player.stream = stream
	stream = null
	player.play(0.5)
	await create_timer(0.5).timeout
	# Else the case would not test quitting over a playback the server mixes.
	if not player.playing:
		push_error("quit.gd: %s is not playing after 0.5 s" % args[1])
	match what:
		"stop":
			player.stop()
		"stop_free":
			player.stop()
			player.queue_free()
		"stop_frame":
			player.stop()
			await process_frame
		"playing", "playlist":
			pass
		"stop_wait":
			player.stop()
			await create_timer(1.0).timeout
		_:
			push_error("quit.gd: no case %s" % what)
	var played: AudioStream = player.stream
	if played is AudioStreamPlaylist:
		played = (played as AudioStreamPlaylist).get_list_stream(0)
	print("quit.gd: %s %s quits" % [what, played.get_class()])
	quit()
