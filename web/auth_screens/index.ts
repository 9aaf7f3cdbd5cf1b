// The screens before the vault opens: login with its second step, registration,
// the password hint and the lock screen.
export { LockScreen } from "./LockScreen";
export { LoginScreen } from "./LoginScreen";
export { PasswordHintScreen } from "./PasswordHintScreen";
export { RegisterScreen } from "./RegisterScreen";
