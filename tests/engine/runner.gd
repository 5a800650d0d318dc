# Runs every test of res://tests/*_test.gd and ends with one line, "<label>: N passed, M failed"
# (the label from --label=... after "--"; exit code 1 when any failed). --only=TEXT runs the tests
# whose name holds TEXT.
# godot --headless --path PROJECT --script res://runner.gd -- --label=engine-4.6-linux
extends SceneTree

var passed := 0
var failed := 0


func _initialize() -> void:
	_run.call_deferred()


func _run() -> void:
	var label := "engine"
	var only := ""
	for argument in OS.get_cmdline_user_args():
		if argument.begins_with("--label="):
			label = argument.trim_prefix("--label=")
		elif argument.begins_with("--only="):
			only = argument.trim_prefix("--only=")
	# What the engine printed before this line came with its start.
	print("%s: running the tests" % label)
	var fixtures = JSON.parse_string(FileAccess.get_file_as_string("res://fixtures/fixtures.json"))
	if not fixtures is Dictionary:
		print("FAIL runner: res://fixtures/fixtures.json is missing or not JSON")
		failed += 1
		fixtures = {}
	var files := Array(DirAccess.get_files_at("res://tests"))
	files.sort()
	for file: String in files:
		if not file.ends_with("_test.gd"):
			continue
		var script: GDScript = load("res://tests/" + file)
		if script == null or not script.can_instantiate():
			print("FAIL %s: does not compile" % file)
			failed += 1
			continue
		for method in script.get_script_method_list():
			var name: String = method.name
			if not name.begins_with("test_") or (only != "" and not (file + "::" + name).contains(only)):
				continue
			var case_test = script.new()
			case_test.tree = self
			case_test.fixtures = fixtures
			var rows: Array = [null]
			if case_test.has_method("cases_" + name.trim_prefix("test_")):
				rows = case_test.call("cases_" + name.trim_prefix("test_"))
			for row in rows:
				var test_name := "%s::%s" % [file.trim_suffix(".gd"), name]
				case_test.failures.clear()
				if row == null:
					await case_test.call(name)
				else:
					test_name += "[%s]" % row.name
					await case_test.call(name, row)
				await case_test.cleanup()
				if case_test.failures.is_empty():
					passed += 1
				else:
					failed += 1
					for failure in case_test.failures:
						print("FAIL %s: %s" % [test_name, failure])
	print("%s: %d passed, %d failed" % [label, passed, failed])
	quit(1 if failed > 0 else 0)
