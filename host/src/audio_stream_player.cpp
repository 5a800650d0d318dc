// Models AudioStreamPlayer: its stream's parameters, a new playback per play from a float position, stop and seek, and
// the playback's state on the server's list: scene/audio/audio_stream_player.cpp, audio_stream_player_internal.cpp.
#include "internal.h"

#include "corvane_host/player.h"

#include <utility>

namespace corvane_host {

// AudioStreamPlayerInternal::set_stream and _update_stream_parameters: one entry per listed parameter, at
// its default.
Player::Player(const Object &p_stream) :
		stream_object(p_stream) {
	if (!stream_object) {
		return;
	}
	for (const std::pair<PropertyRecord, Value> &listed : stream_parameters()) {
		parameters.push_back(Parameter{ "parameters/" + listed.first.name, listed.first.name, listed.second });
	}
}

// AudioStreamPlayerInternal's NOTIFICATION_PREDELETE: stop_playback_stream for each of its playbacks, which leaves
// them on the server's list, faded out by the audio thread's next mix.
Player::~Player() {
	for (Node &node : server_list) {
		if (!node.playback.call_virtual("_is_playing").as_bool()) {
			node.playback.call_virtual("_stop");
		}
		internal::audio_server_orphan_playback(reinterpret_cast<internal::HostObject *>(node.playback.ptr()));
	}
}

// AudioStream::get_parameter_list: each Dictionary through PropertyInfo::from_dict, skipping one
// without a default as ERR_CONTINUE does.
std::vector<std::pair<PropertyRecord, Value>> Player::stream_parameters() const {
	std::vector<std::pair<PropertyRecord, Value>> listed;
	const Value list = stream_object.call_virtual("_get_parameter_list");
	for (const Value &item : list.as_array()) {
		if (item.type() != Value::Type::DICTIONARY) {
			continue;
		}
		bool has_default = false;
		for (const std::pair<Value, Value> &entry : item.as_dictionary()) {
			has_default = has_default || (entry.first.type() == Value::Type::STRING && entry.first.as_string() == "default_value");
		}
		if (!has_default) {
			internal::engine_error("Condition \"!d.has(\"default_value\")\" is true. Continuing.");
			continue;
		}
		PropertyRecord record;
		const Value name = item.get("name");
		record.name = name.is_nil() ? std::string() : name.as_string();
		const Value type = item.get("type");
		record.type = type.type() == Value::Type::INT ? GDExtensionVariantType(type.as_int()) : GDEXTENSION_VARIANT_TYPE_NIL;
		const Value hint = item.get("hint");
		record.hint = hint.type() == Value::Type::INT ? uint32_t(hint.as_int()) : 0;
		const Value hint_string = item.get("hint_string");
		record.hint_string = hint_string.is_nil() ? std::string() : hint_string.as_string();
		const Value usage = item.get("usage");
		record.usage = usage.type() == Value::Type::INT ? uint32_t(usage.as_int()) : 6;
		const Value class_name = item.get("class_name");
		record.class_name = class_name.is_nil() ? std::string() : class_name.as_string();
		listed.emplace_back(record, item.get("default_value"));
	}
	return listed;
}

// AudioStreamPlayerInternal::set: the value is kept and passed to the player's playbacks.
bool Player::set(const std::string &p_property, const Value &p_value) {
	for (Parameter &parameter : parameters) {
		if (parameter.key == p_property) {
			parameter.value = p_value;
			for (const Node &node : server_list) {
				node.playback.call_virtual("_set_parameter", Value::string_name(parameter.path), parameter.value);
			}
			return true;
		}
	}
	return false;
}

bool Player::get(const std::string &p_property, Value &r_value) const {
	for (const Parameter &parameter : parameters) {
		if (parameter.key == p_property) {
			r_value = parameter.value;
			return true;
		}
	}
	return false;
}

// AudioStreamPlayerInternal::get_property_list: a value at its default is not stored.
std::vector<PropertyRecord> Player::parameter_properties() const {
	std::vector<PropertyRecord> properties;
	for (const std::pair<PropertyRecord, Value> &listed : stream_parameters()) {
		PropertyRecord record = listed.first;
		record.name = "parameters/" + record.name;
		Value value;
		if (get(record.name, value) && value.type() == listed.second.type() && value.stringify() == listed.second.stringify()) {
			record.usage &= ~2u; // PROPERTY_USAGE_STORAGE
		}
		properties.push_back(record);
	}
	return properties;
}

Player::Node *Player::find(const Object &p_playback) {
	for (Node &node : server_list) {
		if (node.playback == p_playback) {
			return &node;
		}
	}
	return nullptr;
}

const Player::Node *Player::find(const Object &p_playback) const {
	return const_cast<Player *>(this)->find(p_playback);
}

// AudioStreamPlayer::play: AudioStreamPlayerInternal::play_basic makes a new playback (stopping the
// current one first when the stream is monophonic), then AudioServer::start_playback_stream starts
// it from the float position and puts it on the list; the player keeps one playback at most.
void Player::play(float p_from_position) {
	if (!stream_object) {
		return;
	}
	if (stream_object.call_virtual("_is_monophonic").as_bool() && is_playing()) {
		stop();
	}
	Object playback = stream_object.call_virtual("_instantiate_playback").as_object();
	if (!playback) {
		internal::engine_error("Failed to instantiate playback.");
		return;
	}
	// _create_playback hands the new playback every parameter before it starts.
	for (const Parameter &parameter : parameters) {
		playback.call_virtual("_set_parameter", Value::string_name(parameter.path), parameter.value);
	}
	// start_playback_stream's p_start_time is a float; AudioStreamPlayback::start widens it again.
	playback.call_virtual("_start", double(p_from_position));
	server_list.push_back(Node{ playback });
	internal::audio_server_start_playback(reinterpret_cast<internal::HostObject *>(playback.ptr()));
	if (current) {
		// ensure_playback_limit with max_polyphony 1.
		const Object previous = current;
		current = Object();
		if (Node *node = find(previous)) {
			if (!node->playback.call_virtual("_is_playing").as_bool()) {
				node->playback.call_virtual("_stop");
			}
			if (node->state != Node::AWAITING_DELETION) {
				node->state = Node::FADE_OUT_TO_DELETION;
			}
		}
	}
	current = playback;
}

// AudioStreamPlayerInternal::stop_basic and AudioServer::stop_playback_stream: a playback that still plays is
// not stopped but faded out over the next mix; either way it leaves the list after that mix.
void Player::stop() {
	if (!current) {
		return;
	}
	if (Node *node = find(current)) {
		if (!node->playback.call_virtual("_is_playing").as_bool()) {
			node->playback.call_virtual("_stop");
		}
		if (node->state != Node::AWAITING_DELETION) {
			node->state = Node::FADE_OUT_TO_DELETION;
		}
	}
	current = Object();
}

// AudioStreamPlayerInternal::seek.
void Player::seek(float p_position) {
	if (is_playing()) {
		stop();
		play(p_position);
	}
}

// AudioServer::is_playback_active.
bool Player::is_playing() const {
	const Node *node = current ? find(current) : nullptr;
	return node && node->state == Node::PLAYING;
}

// AudioServer::get_playback_position: 0 once the playback has left the list.
double Player::get_playback_position() const {
	const Node *node = current ? find(current) : nullptr;
	return node ? node->playback.call_virtual("_get_playback_position").as_float() : 0.0;
}

int Player::get_loop_count() const {
	return current ? int(current.call_virtual("_get_loop_count").as_int()) : 0;
}

} // namespace corvane_host
