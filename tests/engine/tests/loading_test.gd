# Loading by path as a game loads: load(), the resource cache, threaded loads, the static loads,
# the loop tags a load applies; and the files no loader may accept. The library's own lines go to
# the engine's output, where a script cannot read them: failures show as null and failed statuses.
extends "res://test_case.gd"

const CLASS_OF := {"opus": "AudioStreamOggOpus", "flac": "AudioStreamFLAC"}


func cases_loads() -> Array:
	return (fixture_names("opus") + fixture_names("flac")).map(func(n): return {name = n})


func test_loads(row: Dictionary) -> void:
	var name: String = row.name
	var facts: Dictionary = fixtures[name]
	var path := fixture_path(name)
	var want_class: String = CLASS_OF[facts.format]
	check(ResourceLoader.exists(path), "ResourceLoader.exists(%s)" % path)
	var stream: AudioStream = load(path)
	if not check(stream != null, "load(%s)" % path):
		return
	check_eq(stream.get_class(), want_class, path + "'s class")
	check_eq(stream.resource_path, path, path + "'s resource_path")
	check(stream.is_valid(), path + " is valid")
	# The same stream while it is in use; a new one when the cache is ignored.
	check(ResourceLoader.load(path) == stream, "a second load of %s gives the cached stream" % path)
	var fresh: AudioStream = ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE)
	check(fresh != null and fresh != stream, "CACHE_MODE_IGNORE reads %s again" % path)
	if fresh:
		check_eq(fresh.get_data(), stream.get_data(), path + " read again")

	# The file's loop tags, applied by the load.
	var tagged: bool = facts.loop_start >= 0
	check_eq(stream.loop, tagged, path + "'s loop")
	if tagged:
		check(stream.tags.has("loopstart"), "%s's tags name loopstart, in lower case (%s)" % [path, stream.tags])
		check_near(stream.loop_offset, float(facts.loop_start) / facts.rate, 1e-9, path + "'s loop_offset")
		check_near(stream.loop_end, float(facts.loop_end) / facts.rate, 1e-9, path + "'s loop_end")

	# The static loads: any path, and bytes.
	var cls: Object = ClassDB.instantiate(want_class)
	var from_file = cls.load_from_file(ProjectSettings.globalize_path(path))
	check(from_file != null and from_file.get_class() == want_class, "load_from_file of the absolute path of " + name)
	var user_path := "user://" + name
	var file := FileAccess.open(user_path, FileAccess.WRITE)
	file.store_buffer(stream.get_data())
	file.close()
	from_file = cls.load_from_file(user_path)
	check(from_file != null and from_file.get_data() == stream.get_data(), "load_from_file(%s)" % user_path)
	if from_file:
		check_eq(from_file.loop, tagged, user_path + "'s loop from its tags")
	var from_buffer = cls.load_from_buffer(stream.get_data())
	check(from_buffer != null and from_buffer.get_class() == want_class and from_buffer.is_valid(), "load_from_buffer of " + name)


# New data gives the stream a new tags dictionary: the one a script took before keeps the old
# file's tags.
func cases_tags_after_new_data() -> Array:
	var tagged := (fixture_names("opus") + fixture_names("flac")).filter(func(n): return fixtures[n].loop_start >= 0)
	return tagged.map(func(n): return {name = n})


func test_tags_after_new_data(row: Dictionary) -> void:
	var path := fixture_path(row.name)
	var stream: AudioStream = ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE)
	if not check(stream != null, "load(%s)" % path):
		return
	var held: Dictionary = stream.tags
	var before := held.duplicate()
	stream.data = PackedByteArray()
	check_eq(held, before, path + "'s tags as a script held them, after new data")
	check_eq(stream.tags, {}, path + "'s tags after empty data")


func cases_threaded_load() -> Array:
	return ["opus_stereo.opus", "flac_stereo.flac", "bad.opus", "bad.flac"].map(func(n): return {name = n})


func test_threaded_load(row: Dictionary) -> void:
	var path := fixture_path(row.name)
	var good: bool = fixtures[row.name].format != "bad"
	if not check_eq(ResourceLoader.load_threaded_request(path), OK, "load_threaded_request(%s)" % path):
		return
	var status: int = await threaded_load_status(path)
	check_eq(status, ResourceLoader.THREAD_LOAD_LOADED if good else ResourceLoader.THREAD_LOAD_FAILED, path + "'s threaded load status")
	var stream = ResourceLoader.load_threaded_get(path)
	if good:
		check(stream is AudioStream and stream.is_valid(), "load_threaded_get(%s) gives a valid stream" % path)
	else:
		check(stream == null, "load_threaded_get(%s) gives null" % path)


func cases_bad_file() -> Array:
	return fixture_names("bad").map(func(n): return {name = n})


func test_bad_file(row: Dictionary) -> void:
	var path := fixture_path(row.name)
	check(load(path) == null, "load(%s) gives null" % path)
	check(ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE) == null, "a second load of %s gives null" % path)
	var bytes := FileAccess.get_file_as_bytes(path)
	var cls: Object = ClassDB.instantiate("AudioStreamOggOpus" if path.ends_with(".opus") else "AudioStreamFLAC")
	check(cls.load_from_buffer(bytes) == null, "load_from_buffer of %s gives null" % path)
	check(cls.load_from_file(path) == null, "load_from_file(%s) gives null" % path)
	cls.data = bytes
	check(not cls.is_valid(), path + "'s bytes set as data make a valid stream")
	check_eq(cls.get_length(), 0.0, path + "'s bytes: length")
	check_eq(cls.get_channel_count(), 0, path + "'s bytes: channels")


func test_missing_file() -> void:
	for path in ["res://fixtures/missing.opus", "res://fixtures/missing.flac"]:
		check(load(path) == null, "load(%s) gives null" % path)
		var cls: Object = ClassDB.instantiate("AudioStreamOggOpus" if path.ends_with(".opus") else "AudioStreamFLAC")
		check(cls.load_from_file(path) == null, "load_from_file(%s) gives null" % path)
