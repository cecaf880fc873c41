#pragma once
// What the program tells the layers below it at start-up: the names that are the product's (the
// simulator library, the drag-and-drop format of commands) and how a text that does not parse is
// shown to the user.

// Sets them all; the application object calls it first thing.
void ConnectProgramToPlatform();

// The form in which a command travels by drag and drop between the program's bars.
inline constexpr char kProgramCommandDragFormat[] = "application/x-vyntrace-command";
