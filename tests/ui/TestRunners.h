#pragma once

// The entry of each window test program: each file runs its own class.
int runWindows1252Tests(int argc, char** argv);
int runQtPromptsTests(int argc, char** argv);
int runSpinButtonTests(int argc, char** argv);
int runFormTests(int argc, char** argv);
int runFilesTests(int argc, char** argv);
int runPortsTests(int argc, char** argv);
int runPreviewTests(int argc, char** argv);
int runDesktopIdentityTests(int argc, char** argv);
int runScreenTests(int argc, char** argv);

// Drops the offscreen platform's note about size hints from the test log;
// call it from a class's initTestCase, after the test library has taken over
// the message output.
void quietOffscreenSizeHints();
