#pragma once
// Registers the maintenance list, prompt sequence and calculation editors
// in the formatter frame's editor makers (EditorKind::List, Sequence, Calc).
void RegisterListEditors();
