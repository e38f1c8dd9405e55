// layer: std
/// \file
/// \brief Blocking synchronisation: mutexes, reader-writer locks, condition variables, one-time
/// initialisation, barriers, lock poisoning and message channels.
///
/// One header per concept, all included here:
/// - tavo/sync/mutex.hpp: `Mutex<T>` (poisoning) and `ReentrantMutex<T>`;
/// - tavo/sync/rwlock.hpp: `RwLock<T>`, many readers or one writer;
/// - tavo/sync/condvar.hpp: `Condvar`;
/// - tavo/sync/once.hpp: `Once`;
/// - tavo/sync/barrier.hpp: `Barrier`;
/// - tavo/sync/poison.hpp: `PoisonError`, `TryLockError`, `LockResult`;
/// - tavo/sync/mpsc.hpp: `mpsc::channel` and `mpsc::sync_channel`.
///
/// Example (examples/doc/sync_mutex.cpp; each header above shows its own):
/// \include sync_mutex.cpp
#pragma once

#include <tavo/sync/barrier.hpp>
#include <tavo/sync/condvar.hpp>
#include <tavo/sync/mpsc.hpp>
#include <tavo/sync/mutex.hpp>
#include <tavo/sync/once.hpp>
#include <tavo/sync/poison.hpp>
#include <tavo/sync/rwlock.hpp>
