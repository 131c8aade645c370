// Keeps the engine library non-empty while its modules arrive.
namespace velt { int engineLibraryAnchor = 0; }
