// layer: std
// Blocking synchronisation: mutexes, reader-writer locks, condition variables, one-time
// initialisation, barriers, and lock poisoning.
#pragma once

#include <tavo/sync/barrier.hpp>
#include <tavo/sync/condvar.hpp>
#include <tavo/sync/mpsc.hpp>
#include <tavo/sync/mutex.hpp>
#include <tavo/sync/once.hpp>
#include <tavo/sync/poison.hpp>
#include <tavo/sync/rwlock.hpp>
