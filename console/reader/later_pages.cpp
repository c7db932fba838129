// Stubs of the pages that the window frame touches. Every page now builds
// its own controls in its own file, so nothing is left here.
