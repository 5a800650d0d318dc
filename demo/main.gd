extends Control

# Neither file is imported: the addon's loaders read them as they are.
const OPUS_PATH := "res://samples/sample.opus"
const FLAC_PATH := "res://samples/sample.flac"

@onready var player: AudioStreamPlayer = $Player
@onready var position_label: Label = $Position

var opus: AudioStreamOggOpus
var flac: AudioStreamFLAC


func _ready() -> void:
	opus = load(OPUS_PATH) as AudioStreamOggOpus
	flac = load(FLAC_PATH) as AudioStreamFLAC
	if opus == null or flac == null:
		position_label.text = "the corvane addon did not load the samples (see the output panel)"
		set_process(false)
		return

	# The loop offset is clamped to the length, so it is set once the data is there.
	opus.loop = true
	opus.loop_offset = 0.5
	flac.loop = true
	flac.loop_offset = 0.25
	print("%s: %.3f s, %d channel(s)" % [OPUS_PATH, opus.get_length(), opus.get_channel_count()])
	print("%s: %.3f s, %d channel(s), %d Hz, %d bits" % [FLAC_PATH, flac.get_length(),
			flac.get_channel_count(), flac.get_sample_rate(), flac.get_bits_per_sample()])

	_play(opus)


func _play(stream: AudioStream) -> void:
	player.stream = stream
	player.play()
	# Start one second in: the playback seeks its own decoder.
	player.seek(1.0)


func _process(_delta: float) -> void:
	var playing_opus := player.stream == opus
	var format_name := "Ogg Opus" if playing_opus else "FLAC"
	var offset := opus.loop_offset if playing_opus else flac.loop_offset
	position_label.text = "%s  %.2f / %.2f s  (loops from %.2f s)\nEnter: switch format" % [
			format_name, player.get_playback_position(), player.stream.get_length(), offset]


func _unhandled_input(event: InputEvent) -> void:
	if not event.is_action_pressed("ui_accept"):
		return
	if player.stream == opus:
		_play(flac)
	else:
		_play(opus)
