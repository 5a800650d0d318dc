#pragma once

// A thread the library starts itself, for work that must stay off the engine's threads (the
// editor's waveform peaks), running one member function of one object.
//
// On Linux it calls pthreads through weak references: glibc before 2.34 keeps pthread_create and
// pthread_join in libpthread, which the library does not link, as it needs only libc, libm and the
// loader. The engine has threads of its own, so its process has them loaded.

#if defined(__linux__)

#include <pthread.h>

#pragma weak pthread_create
#pragma weak pthread_join

namespace godot {

class NativeThread {
	pthread_t thread{};
	bool running = false;

	template <class T, void (T::*M)()>
	static void *run(void *p_object) {
		(static_cast<T *>(p_object)->*M)();
		return nullptr;
	}

public:
	// False where no thread could start; nothing runs then.
	template <class T, void (T::*M)()>
	bool start(T *p_object) {
		if (running || !pthread_create || !pthread_join) {
			return false;
		}
		running = pthread_create(&thread, nullptr, &NativeThread::run<T, M>, p_object) == 0;
		return running;
	}
	bool joinable() const { return running; }
	bool is_current() const { return running && pthread_equal(thread, pthread_self()); }
	void join() {
		if (running) {
			pthread_join(thread, nullptr);
			running = false;
		}
	}
};

} // namespace godot

#else

#include <thread>

namespace godot {

class NativeThread {
	std::thread thread;

public:
	template <class T, void (T::*M)()>
	bool start(T *p_object) {
		if (thread.joinable()) {
			return false;
		}
		thread = std::thread(M, p_object);
		return true;
	}
	bool joinable() const { return thread.joinable(); }
	bool is_current() const { return thread.joinable() && thread.get_id() == std::this_thread::get_id(); }
	void join() {
		if (thread.joinable()) {
			thread.join();
		}
	}
};

} // namespace godot

#endif
