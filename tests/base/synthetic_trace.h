// A made-up race as the game would publish it, one sample per update: for the trace's tests,
// its fuzz seeds and the benchmarks. The values move as a driven car's do (speed building and
// falling over corners, the engine speed with it, a gamepad's steering and throttle never
// quite still), with a little noise from a fixed generator, so that the encoding is measured
// on what it will really meet.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/race_trace.h"

// `seconds` of racing at one update every `stepMs`, a checkpoint every `checkpointMs`; the
// checkpoint times are appended to `checkpoints` when given.
inline std::vector<TraceSample> SyntheticRace(int seconds, int stepMs = 10, int checkpointMs = 9000,
                                              std::vector<int32_t>* checkpoints = nullptr) {
  std::vector<TraceSample> samples;
  uint32_t seed = 12345;
  auto noise = [&seed]() {  // -1 to 1
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 23) - 1.0;
  };
  uint32_t passed = 0;
  for (int32_t t = 0; t <= seconds * 1000; t += stepMs) {
    const double s = t / 1000.0;
    const double corner = std::sin(s * 0.9) + 0.4 * std::sin(s * 2.3);
    const double speed = 230.0 + 90.0 * corner + 2.0 * noise();
    const int gear = speed < 90 ? 2 : speed < 150 ? 3 : speed < 210 ? 4 : speed < 260 ? 5 : 6;
    const float rpm = static_cast<float>(4000.0 + (speed - 40.0 * gear) * 35.0 + 30.0 * noise());
    const bool braking = corner < -0.9;
    const float throttle = braking ? 0.0f : static_cast<float>(std::fmin(1.0, 0.8 + 0.25 * corner + 0.02 * noise()));
    const float steering = static_cast<float>(0.6 * std::cos(s * 0.9) + 0.03 * noise());
    const float rumble = corner < -1.1 ? static_cast<float>(0.3 + 0.1 * noise()) : 0.0f;
    int32_t slip[4] = {}, contact[4] = {1, 1, 1, 1};
    if (braking && noise() > 0.3) slip[2] = slip[3] = 1;
    if (corner > 1.3 && noise() > 0.8) contact[0] = 0;
    if (checkpointMs > 0 && t >= int32_t(passed + 1) * checkpointMs) {
      ++passed;
      if (checkpoints) checkpoints->push_back(t - stepMs / 2);
    }
    samples.push_back(QuantizeTraceSample(t, static_cast<int32_t>(speed), rpm, gear, throttle, steering, rumble,
                                          braking ? 1 : 0, slip, contact, passed, 0));
  }
  return samples;
}
