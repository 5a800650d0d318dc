# The cost of one voice of a short sound when many voices of it play at once, in the real engine
# through its own mix path: AudioStreamPlayback.mix_audio, which runs the engine's resampler
# (AudioStreamPlaybackResampled::mix) over every playback here, WAV's too. Every form holds the
# same sound (the build's effect samples); each case is timed against the engine's 16-bit
# AudioStreamWAV at the same rate, in the same run, with the cases interleaved.
#
# godot --headless --path PROJECT --script res://voices.gd -- [--voices=32] [--repetitions=5]
#     [--seconds=2] [--samples=res://samples]
extends SceneTree

# Frames a mix_audio call asks for: an audio driver's buffer.
const BLOCK := 512

var voices := 32
var repetitions := 5
var seconds := 2.0
var samples := "res://samples"
var mix_rate := 48000.0


func _initialize() -> void:
	_run.call_deferred()


func _run() -> void:
	for argument in OS.get_cmdline_user_args():
		var parts := argument.trim_prefix("--").split("=", true, 1)
		if parts.size() != 2:
			continue
		match parts[0]:
			"voices":
				voices = int(parts[1])
			"repetitions":
				repetitions = int(parts[1])
			"seconds":
				seconds = float(parts[1])
			"samples":
				samples = parts[1]
	mix_rate = AudioServer.get_mix_rate()
	print("Godot %s, mix rate %d Hz, %d voices, %d-frame mix_audio calls, %.1f s of audio a voice, best of %d" % [
			Engine.get_version_info().string, int(mix_rate), voices, BLOCK, seconds, repetitions])

	var streams := {}
	var decode_lines: Array[String] = []
	var load_mode_available := true
	for looped in [false, true]:
		var suffix := " loop" if looped else ""
		streams["wav 48000" + suffix] = wav_stream(samples + "/effect.wav", looped)
		streams["wav 44100" + suffix] = wav_stream(samples + "/effect-44100.wav", looped)
		if not looped:
			# The engine's resampler over a playback that only hands on frames from memory (here
			# zeros: its buffer is left empty), with no call into an extension: the least any
			# resampled playback can cost.
			for rate in [48000, 44100]:
				var generator := AudioStreamGenerator.new()
				generator.mix_rate = rate
				streams["generator %d" % rate] = generator
		var vorbis := AudioStreamOggVorbis.load_from_file(samples + "/effect.ogg")
		vorbis.loop = looped
		streams["vorbis 48000" + suffix] = vorbis
		for form in [["opus 48000", "AudioStreamOggOpus", "effect.opus"], ["flac 48000", "AudioStreamFLAC", "effect.flac"],
				["flac 44100", "AudioStreamFLAC", "effect-44100.flac"]]:
			for mode in [0, 1]:
				var stream: AudioStream = ClassDB.class_call_static(form[1], "load_from_file", samples + "/" + form[2])
				if stream == null:
					print("FAIL cannot load %s/%s with %s" % [samples, form[2], form[1]])
					quit(1)
					return
				stream.loop = looped
				var name: String = form[0] + (" decompressed" if mode == 1 else " compressed") + suffix
				if mode == 1:
					if not "load_mode" in stream:
						load_mode_available = false
						continue
					var begin := now()
					stream.load_mode = mode
					var took := now() - begin
					if stream.load_mode != mode:
						print("FAIL %s: load_mode stayed %d" % [name, stream.load_mode])
						quit(1)
						return
					if not looped:
						decode_lines.append("  %s: load_mode = 1 took %.2f ms for %.2f s of audio (%.0f µs per audio second)" % [
								form[2], took / 1000.0, stream.get_length(), took / stream.get_length()])
				streams[name] = stream
	if not load_mode_available:
		print("load_mode: not available in this addon (no load_mode property); the decompressed cases are left out")
	elif not decode_lines.is_empty():
		print("Decoding on load, on the main thread:")
		for line in decode_lines:
			print(line)

	check_same_audio(streams)

	# Interleaved at random, so a busy moment of the machine falls on any case alike.
	var names: Array = streams.keys()
	var times := {}
	for name in names:
		times[name] = []
	# Playbacks never started: the resampler runs over them all the same and the array comes back
	# empty. What is left is the path around the mixing: the call and its arrays, the loop over
	# the voices, the resampler's interpolation, and for the addon its two virtuals.
	var floors := ["wav 48000", "generator 48000", "flac 48000 compressed", "opus 48000 compressed"]
	var floor_times := {}
	for name in floors:
		floor_times[name] = []
	for repetition in repetitions:
		names.shuffle()
		for name in names:
			times[name].append(measure(streams[name]))
		for name in floors:
			floor_times[name].append(measure_floor(streams[name]))

	print("")
	print("%-32s %11s %9s %9s %8s" % ["case (same sound, all forms)", "µs/voice/s", "median", "worst", "× WAV"])
	names.sort_custom(func(a, b): return order_key(a) < order_key(b))
	for name: String in names:
		var sorted: Array = times[name].duplicate()
		sorted.sort()
		var peer := peer_of(name)
		var ratio := ""
		if name != peer:
			ratio = "%8.3f" % (sorted[0] / best(times[peer]))
		print("%-32s %11.1f %9.1f %9.1f %8s" % [name, sorted[0], sorted[sorted.size() / 2], sorted[-1], ratio])
	for name: String in floors:
		var sorted: Array = floor_times[name].duplicate()
		sorted.sort()
		var ratio := "%8.3f" % (sorted[0] / best(floor_times["wav 48000"])) if name != "wav 48000" else ""
		print("%-32s %11.1f %9.1f %9.1f %8s" % [name.trim_suffix(" compressed") + ", not started", sorted[0],
				sorted[sorted.size() / 2], sorted[-1], ratio])
	print("(µs of one core per voice per second of audio mixed; × WAV: best against the best of the engine's")
	print(" 16-bit AudioStreamWAV of the same sound at the same rate, looping or not alike. generator: the")
	print(" engine's resampler over an empty AudioStreamGenerator, no decoding and no extension call. The")
	print(" \"not started\" rows mix nothing, counted as if each call gave its %d frames, their ratio against" % BLOCK)
	print(" WAV's own: the path around the mixing, with the addon's two virtuals but without their work)")
	quit(0)


# The engine's 16-bit PCM stream of a 16-bit stereo WAV file's samples, built here so that no
# loader option can turn it into another format.
func wav_stream(path: String, looped: bool) -> AudioStreamWAV:
	var bytes := FileAccess.get_file_as_bytes(path)
	var stream := AudioStreamWAV.new()
	stream.format = AudioStreamWAV.FORMAT_16_BITS
	stream.stereo = true
	stream.mix_rate = bytes.decode_u32(24)
	stream.data = bytes.slice(44)
	if looped:
		stream.loop_mode = AudioStreamWAV.LOOP_FORWARD
		stream.loop_begin = 0
		stream.loop_end = (bytes.size() - 44) / 4
	return stream


# µs per voice per second of audio: the voices start spread over the sound, and a voice that
# ends is started again from the beginning, as a game fires the sound again.
func measure(stream: AudioStream) -> float:
	var playbacks: Array[AudioStreamPlayback] = []
	for i in voices:
		var playback := stream.instantiate_playback()
		playback.start(stream.get_length() * i / voices)
		playbacks.append(playback)
	var rounds := ceili(seconds * mix_rate / BLOCK)
	var frames := 0
	var begin := now()
	for round in rounds:
		for playback in playbacks:
			var got := playback.mix_audio(1.0, BLOCK).size()
			frames += got
			if got < BLOCK:
				playback.start(0.0)
	var elapsed := now() - begin
	return elapsed / (frames / mix_rate)


# The same loop over playbacks never started, counted as if each call had mixed its block.
func measure_floor(stream: AudioStream) -> float:
	var playbacks: Array[AudioStreamPlayback] = []
	for i in voices:
		playbacks.append(stream.instantiate_playback())
	var rounds := ceili(seconds * mix_rate / BLOCK)
	var frames := 0
	var begin := now()
	for round in rounds:
		for playback in playbacks:
			frames += BLOCK + playback.mix_audio(1.0, BLOCK).size()
	var elapsed := now() - begin
	return elapsed / (frames / mix_rate)


# µs of wall-clock time: the CPU time Linux gives a thread (/proc/thread-self/schedstat) came in
# steps of the scheduler's 4 ms tick here, too coarse for these runs. The best of the repetitions
# is the run the machine disturbed least.
func now() -> float:
	return Time.get_ticks_usec()


func best(values: Array) -> float:
	return values.min()


# The WAV case a case is held against: the same rate, looping alike.
func peer_of(name: String) -> String:
	var rate := "44100" if name.contains("44100") else "48000"
	return "wav " + rate + (" loop" if name.ends_with(" loop") else "")


func order_key(name: String) -> String:
	var kinds := ["wav 48000", "generator 48000", "vorbis", "opus", "flac 48000", "wav 44100", "generator 44100", "flac 44100"]
	var kind := 0
	for i in kinds.size():
		if name.begins_with(kinds[i]):
			kind = i
			break
	return "%d %d %s" % [1 if name.ends_with(" loop") else 0, kind, name]


# The forms must hold the same sound for the ratios to mean anything: the 48 kHz FLAC against its
# WAV (the same 16-bit samples), the Ogg Opus against it (a lossy copy: its noise keeps its
# spectrum, not its waveform), and each decompressed case against its compressed one.
func check_same_audio(streams: Dictionary) -> void:
	var wav := first_second(streams["wav 48000"])
	var lines: Array[String] = []
	lines.append(compare("flac 48000 compressed", first_second(streams["flac 48000 compressed"]), wav, 1e-4))
	lines.append(compare("opus 48000 compressed", first_second(streams["opus 48000 compressed"]), wav, -1.0))
	for form in ["opus 48000", "flac 48000", "flac 44100"]:
		if streams.has(form + " decompressed"):
			var tolerance := 2e-5 if form.begins_with("opus") else 0.0
			lines.append(compare(form + " decompressed", first_second(streams[form + " decompressed"]),
					first_second(streams[form + " compressed"]), tolerance, form + " compressed"))
	print("Same sound:")
	for line in lines:
		print("  " + line)


# Both go through the engine's resampler (WAV's playback too), so both come equally late.
func first_second(stream: AudioStream) -> PackedVector2Array:
	var playback := stream.instantiate_playback()
	playback.start(0.0)
	return playback.mix_audio(1.0, int(mix_rate) - 64)


func compare(name: String, got: PackedVector2Array, want: PackedVector2Array, tolerance: float, against := "wav 48000") -> String:
	var count := mini(got.size(), want.size())
	var largest := 0.0
	var error := 0.0
	var power := 0.0
	for i in count:
		var difference := got[i] - want[i]
		largest = maxf(largest, maxf(absf(difference.x), absf(difference.y)))
		error += difference.length_squared()
		power += want[i].length_squared()
	var snr := 10.0 * log(power / maxf(error, 1e-30)) / log(10.0)
	var verdict := ""
	if tolerance >= 0.0:
		verdict = "  ok" if largest <= tolerance else "  WARN: above " + String.num_scientific(tolerance)
	return "%s against %s: largest difference %.6f, %.1f dB signal to difference over %d frames%s" % [
			name, against, largest, snr, count, verdict]
