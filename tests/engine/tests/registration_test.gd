# The six classes as the class reference (doc_classes/) describes them: parents, methods with
# their arguments, return types and qualifiers, properties with their accessors and defaults,
# constants; and the inspector hints the reference leaves out.
extends "res://test_case.gd"

const CLASSES := ["AudioStreamOggOpus", "AudioStreamPlaybackOggOpus", "ResourceFormatLoaderOggOpus",
	"AudioStreamFLAC", "AudioStreamPlaybackFLAC", "ResourceFormatLoaderFLAC"]

# What the inspector shows of a stream's properties: hint, hint string and usage. data and tags
# are stored but not shown.
const STREAM_HINTS := {
	"data": [PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE],
	"loop": [PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT],
	"loop_offset": [PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s", PROPERTY_USAGE_DEFAULT],
	"loop_end": [PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s", PROPERTY_USAGE_DEFAULT],
	"bpm": [PROPERTY_HINT_RANGE, "0,400,0.01,or_greater", PROPERTY_USAGE_DEFAULT],
	"beat_count": [PROPERTY_HINT_RANGE, "0,512,1,or_greater", PROPERTY_USAGE_DEFAULT],
	"bar_beats": [PROPERTY_HINT_RANGE, "2,32,1,or_greater", PROPERTY_USAGE_DEFAULT],
	"tags": [PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE],
	"load_mode": [PROPERTY_HINT_ENUM, "Compressed In Memory,Decompressed On Load", PROPERTY_USAGE_DEFAULT],
}


func cases_class_matches_reference() -> Array:
	return CLASSES.map(func(c): return {name = c})


# One class reference file read into {inherits, methods: {name: {return, args, qualifiers}},
# members: {name: {type, setter, getter, default}}, constants: {name: value}}.
func read_reference(name: String) -> Dictionary:
	var doc := {inherits = "", methods = {}, members = {}, constants = {}}
	var parser := XMLParser.new()
	if parser.open("res://doc_classes/%s.xml" % name) != OK:
		fail("no class reference for " + name)
		return doc
	var method := {}
	while parser.read() == OK:
		if parser.get_node_type() != XMLParser.NODE_ELEMENT:
			continue
		match parser.get_node_name():
			"class":
				doc.inherits = parser.get_named_attribute_value_safe("inherits")
			"method":
				method = {"return": "void", "args": [], "qualifiers": parser.get_named_attribute_value_safe("qualifiers")}
				doc.methods[parser.get_named_attribute_value("name")] = method
			"return":
				method["return"] = parser.get_named_attribute_value("type")
			"param":
				method.args.append([parser.get_named_attribute_value("name"), parser.get_named_attribute_value("type")])
			"member":
				doc.members[parser.get_named_attribute_value("name")] = {
					type = parser.get_named_attribute_value("type"),
					setter = parser.get_named_attribute_value_safe("setter"),
					getter = parser.get_named_attribute_value_safe("getter"),
					default = parser.get_named_attribute_value_safe("default"),
				}
			"constant":
				doc.constants[parser.get_named_attribute_value("name")] = int(parser.get_named_attribute_value("value"))
	return doc


# The reference's name of a type: the engine's, or the class of an object.
func type_name(info: Dictionary) -> String:
	if info.type == TYPE_NIL:
		return "void"
	if info.type == TYPE_OBJECT:
		return info.class_name
	return type_string(info.type)


func test_class_matches_reference(row: Dictionary) -> void:
	var name: String = row.name
	if not check(ClassDB.class_exists(name), name + " is registered"):
		return
	var doc := read_reference(name)
	check_eq(ClassDB.get_parent_class(name), doc.inherits, name + "'s parent")

	# Every method the script sees: the reference's, and the members' accessors.
	var want_methods := {}
	for method in doc.methods:
		want_methods[method] = doc.methods[method]
	for member in doc.members.values():
		want_methods[member.setter] = null
		want_methods[member.getter] = null
	var got_methods := {}
	for method in ClassDB.class_get_method_list(name, true):
		if not method.name.begins_with("_"):
			got_methods[method.name] = method
	var got_names := got_methods.keys()
	got_names.sort()
	var want_names := want_methods.keys()
	want_names.sort()
	check_eq(got_names, want_names, name + "'s methods")
	for method in doc.methods:
		if not got_methods.has(method):
			continue
		var got: Dictionary = got_methods[method]
		var want: Dictionary = doc.methods[method]
		check_eq(type_name(got["return"]), want["return"], "%s.%s's return type" % [name, method])
		var args: Array = got.args.map(func(a): return [a.name, type_name(a)])
		check_eq(args, want.args, "%s.%s's arguments" % [name, method])
		var qualifiers := []
		if got.flags & METHOD_FLAG_CONST:
			qualifiers.append("const")
		if got.flags & METHOD_FLAG_STATIC:
			qualifiers.append("static")
		check_eq(" ".join(qualifiers), want.qualifiers, "%s.%s's qualifiers" % [name, method])

	var properties := {}
	for property in ClassDB.class_get_property_list(name, true):
		if property.usage & (PROPERTY_USAGE_CATEGORY | PROPERTY_USAGE_GROUP | PROPERTY_USAGE_SUBGROUP):
			continue
		properties[property.name] = property
	var got_properties := properties.keys()
	got_properties.sort()
	var want_properties: Array = doc.members.keys()
	want_properties.sort()
	check_eq(got_properties, want_properties, name + "'s properties")
	if name.begins_with("AudioStream") and not name.begins_with("AudioStreamPlayback"):
		# The inspector shows them in the order they were added.
		check_eq(properties.keys(), STREAM_HINTS.keys(), name + "'s properties in order")
	for member in doc.members:
		if not properties.has(member):
			continue
		var want: Dictionary = doc.members[member]
		var got: Dictionary = properties[member]
		check_eq(type_name(got), want.type, "%s.%s's type" % [name, member])
		check_eq(got.class_name, &"", "%s.%s's class name" % [name, member])
		check_eq(ClassDB.class_get_property_setter(name, member), StringName(want.setter), "%s.%s's setter" % [name, member])
		check_eq(ClassDB.class_get_property_getter(name, member), StringName(want.getter), "%s.%s's getter" % [name, member])
		var default = ClassDB.class_get_property_default_value(name, member)
		check_eq(var_to_str(default), var_to_str(str_to_var(want.default)), "%s.%s's default" % [name, member])
		if STREAM_HINTS.has(member):
			check_eq([got.hint, got.hint_string, got.usage], STREAM_HINTS[member], "%s.%s's hint, hint string and usage" % [name, member])

	var constants := Array(ClassDB.class_get_integer_constant_list(name, true))
	constants.sort()
	var want_constants: Array = doc.constants.keys()
	want_constants.sort()
	check_eq(constants, want_constants, name + "'s constants")
	for constant in doc.constants:
		if ClassDB.class_has_integer_constant(name, constant):
			check_eq(ClassDB.class_get_integer_constant(name, constant), doc.constants[constant], "%s.%s" % [name, constant])


func test_streams_and_loaders_are_what_scripts_get() -> void:
	for stream_class in ["AudioStreamOggOpus", "AudioStreamFLAC"]:
		var stream = ClassDB.instantiate(stream_class)
		check(stream is AudioStream, stream_class + " instantiates as an AudioStream")
		if stream is AudioStream:
			check_eq(stream.get_class(), stream_class, "the class of a new " + stream_class)
			check_eq(stream.is_valid(), false, "a new %s is valid" % stream_class)
			check(stream.instantiate_playback() is AudioStreamPlayback, "a new %s gives a playback" % stream_class)
	var extensions := ResourceLoader.get_recognized_extensions_for_type("AudioStream")
	for extension in ["opus", "flac"]:
		check(extension in extensions, "the loaders recognize .%s for AudioStream (got %s)" % [extension, extensions])


# A game has no editor, also one an editor build runs (F5): the importers and the editor plugin
# stay out.
func test_no_editor_classes_in_a_game() -> void:
	if Engine.is_editor_hint():
		return
	for editor_class in ["ResourceImporterOggOpus", "ResourceImporterFLAC", "CorvaneEditorPlugin", "CorvaneWaveform"]:
		check(not ClassDB.class_exists(editor_class), editor_class + " is registered in a game")
