// Switches that change how the server answers; tests flip them through the control.

export interface Settings {
  /** With mail, hints are mailed and invited accounts wait for the invitation e-mail. */
  mailEnabled: boolean;
  /** Without mail, show the hint in the refusal instead. */
  showPasswordHint: boolean;
  signupsAllowed: boolean;
  rateLimit: boolean;
  tokenLifetimeSeconds: number;
  /** Rounds of the server's own hash of the master-password hash. */
  passwordIterations: number;
}

export function defaultSettings(): Settings {
  return {
    mailEnabled: false,
    showPasswordHint: false,
    signupsAllowed: true,
    rateLimit: true,
    tokenLifetimeSeconds: 7200,
    passwordIterations: 1000,
  };
}
