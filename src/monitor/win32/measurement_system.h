// Reads the user's measurement system (metric or U.S.) into MeasurementSystem.
#pragma once

void ReadMeasurementSystem();
