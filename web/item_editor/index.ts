// Item editing and the generators: the item form and the generator screen.

export { ItemEditScreen } from "./ItemEditScreen";
export { GeneratorScreen } from "./generator/GeneratorScreen";
