#pragma once

// Aborts the process when the scope it guards outlives its limit, naming the running test, so a
// hang in the library shows as a failure instead of a run that never ends. Nothing is timed
// against a target: the limit only catches work that does not end.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class Watchdog {
public:
	explicit Watchdog(std::chrono::seconds p_limit = std::chrono::seconds(60));
	~Watchdog();

	Watchdog(const Watchdog &) = delete;
	Watchdog &operator=(const Watchdog &) = delete;

private:
	std::mutex mutex;
	std::condition_variable finished;
	bool done = false;
	std::thread thread;
};
