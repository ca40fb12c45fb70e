#pragma once
// What the frames of the station programs toggle for the operator: the
// colour scheme and the right-to-left layout of language 10.
namespace platform::win {
class Window;
}

// Inverts the colour scheme and repaints every child of `main`.
void ToggleColorScheme(platform::win::Window& main);
// Gives every child of `main` the right-to-left layout when the current
// language is 10, else takes it away, and tells each of the change
// (command 10124).
void ToggleRtlLayout(platform::win::Window& main);
