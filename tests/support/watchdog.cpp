/*
 * A second thread sleeps on a condition variable until the destructor sets done, or aborts the
 * process once the limit passes.
 */
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

Watchdog::Watchdog(std::chrono::seconds p_limit) {
	const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
	std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "(no test)";
	thread = std::thread([this, p_limit, name] {
		std::unique_lock<std::mutex> lock(mutex);
		// The predicate ignores spurious wakeups and returns at once if done was set before the
		// wait began.
		if (!finished.wait_for(lock, p_limit, [this] { return done; })) {
			std::fprintf(stderr, "watchdog: %s still running after %lld s; aborting\n", name.c_str(),
					static_cast<long long>(p_limit.count()));
			std::fflush(stderr);
			std::abort();
		}
	});
}

Watchdog::~Watchdog() {
	{
		std::lock_guard<std::mutex> lock(mutex);
		done = true;
	}
	finished.notify_one();
	thread.join();
}
