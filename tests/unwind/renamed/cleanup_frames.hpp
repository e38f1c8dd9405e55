// The renamed-personality frames (cleanup_frames.cpp) and what they record.
#pragma once

struct RenamedLog {
  int ids[16];
  int n;
  int returned;
};

extern "C" {
// depth nested frames, each holding a guard that records `depth` when destroyed; the innermost
// calls inner(data).
void renamed_nest(int depth, RenamedLog* log, void (*inner)(void*), void* data);
// One frame with guards 10, 11 (in an inner scope) and 12; inner(data) runs at point fail_at
// (1: only 10 alive, 2: 10 and 11, 3: 10 and 12, after 11 was destroyed normally).
void renamed_two_scopes(RenamedLog* log, int fail_at, void (*inner)(void*), void* data);
}
